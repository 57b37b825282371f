// The checks of the run's output names, over the platform's file calls.
#include "app/output_names.h"

#include <cctype>
#include <string_view>
#include <vector>

#include "app/host_rules.h"
#include "app/image_names.h"
#include "platform/api.h"

namespace {

constexpr char kImageFile[] = "msx_dump.rom";

bool separator(char c) { return c == '/' || c == '\\'; }

bool missing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// The folder part of a name: empty for a name in the current folder; a root keeps its
// separator ("/", "C:\").
std::string folder_part(const std::string& path) {
  auto end = path.size();
  while (end > 0 && !separator(path[end - 1])) --end;
  if (end == 0) return {};
  auto folder_end = end;
  while (folder_end > 0 && separator(path[folder_end - 1])) --folder_end;
  if (folder_end == 0 || path[folder_end - 1] == ':') return path.substr(0, end);
  return path.substr(0, folder_end);
}

// Why the folder that is to hold path cannot: empty when it can, or when the system
// does not say.
std::string folder_problem(const std::string& path) {
  const std::string folder = folder_part(path);
  if (folder.empty()) return {};
  const DWORD attributes = user_file_attributes(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return missing(GetLastError()) ? "the folder \"" + folder + "\" does not exist" : std::string();
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return "\"" + folder + "\" is not a folder";
  return {};
}

// "/a/./b/../c" -> "/a/c", with '\' taken as '/', for comparing names that do not
// exist yet.
std::string normalised_name(const std::string& path) {
  const std::string full = full_path_name(path);
  std::vector<std::string> parts;
  std::string part;
  const auto take = [&] {
    if (part == "..") {
      if (parts.size() > 1) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    } else if (parts.empty()) {
      parts.push_back(part);  // the root: "" for "/", or a drive such as "C:"
    }
    part.clear();
  };
  for (const char c : full) {
    if (separator(c)) {
      take();
    } else {
      part += file_names_ignore_case() ? static_cast<char>(std::tolower(static_cast<unsigned char>(c))) : c;
    }
  }
  take();
  std::string text;
  for (const std::string& each : parts) text += each + "/";
  return text;
}

struct FileIdentity {
  bool known = false;
  DWORD volume = 0;
  DWORD index_high = 0;
  DWORD index_low = 0;
};

// Only a regular file is opened for its identity: an open of a FIFO would block.
FileIdentity identity_of(const std::string& path) {
  FileIdentity identity;
  const DWORD attributes = user_file_attributes(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    return identity;
  }
  HANDLE file = create_user_file(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 OPEN_EXISTING, 0);
  if (file == INVALID_HANDLE_VALUE) return identity;
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileInformationByHandle(file, &information)) {
    identity = {true, information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow};
  }
  CloseHandle(file);
  return identity;
}

bool exists(const std::string& path) {
  return user_file_attributes(path.c_str()) != INVALID_FILE_ATTRIBUTES || !missing(GetLastError());
}

// The problem of one name the run may write, or empty.
std::string name_problem(const std::string& path) {
  if (path.empty() || separator(path.back()) || file_part(path) == "." || file_part(path) == "..") {
    return "\"" + path + "\" names a folder, not a file";
  }
  if (device_names_reserved()) {
    const std::string device = windows_device_name(path);
    if (!device.empty()) return "\"" + file_part(path) + "\" names the device " + device + " of Windows, not a file";
  }
  std::string problem = not_a_plain_file(path);
  if (problem.empty()) problem = folder_problem(path);
  return problem;
}

}  // namespace

std::string windows_device_name(const std::string& path) {
  const std::string name = file_part(path);  // the view below must not outlive it
  std::string_view base = name;
  // Windows takes the part before the first dot, with trailing spaces dropped, and a
  // drive-relative name ("C:nul") is the same device.
  if (const auto colon = base.rfind(':'); colon != std::string_view::npos) base.remove_prefix(colon + 1);
  base = base.substr(0, base.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  std::string upper;
  for (const char c : base) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (upper == device) return upper;
  }
  if (upper.size() == 4 && (upper.rfind("COM", 0) == 0 || upper.rfind("LPT", 0) == 0) && upper[3] >= '1' &&
      upper[3] <= '9')
    return upper;
  return {};
}

std::string not_a_plain_file(const std::string& path) {
  const DWORD attributes = user_file_attributes(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return {};
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return "\"" + path + "\" is a symbolic link, and msxdump neither replaces a link nor writes through one";
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return "\"" + path + "\" is a folder";
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) {
    return "\"" + path + "\" is not a regular file (a device, a pipe or a socket)";
  }
  return {};
}

bool same_file(const std::string& a, const std::string& b) {
  const FileIdentity first = identity_of(a);
  const FileIdentity second = identity_of(b);
  if (first.known && second.known) {
    return first.volume == second.volume && first.index_high == second.index_high &&
           first.index_low == second.index_low;
  }
  // One name that reaches a file and one that reaches none name two files, unless
  // neither could be looked at.
  if (exists(a) != exists(b)) return false;
  return normalised_name(a) == normalised_name(b);
}

std::string check_output_names(const std::string& image, const std::string& report) {
  const std::string image_name = image.empty() ? kImageFile : image;
  if (std::string problem = name_problem(image_name); !problem.empty()) {
    return "the image cannot be saved as \"" + image_name + "\": " + problem;
  }
  const std::string incomplete = incomplete_name(image_name);
  if (std::string problem = name_problem(incomplete); !problem.empty()) {
    return "an incomplete image could not be saved as \"" + incomplete + "\": " + problem;
  }
  if (report.empty()) return {};
  if (std::string problem = name_problem(report); !problem.empty()) {
    return "the report cannot be written to \"" + report + "\": " + problem;
  }
  if (same_file(report, image_name)) {
    return "--report names the image's own file \"" + image_name + "\"; give the report a name of its own";
  }
  if (same_file(report, incomplete)) {
    return "--report names \"" + incomplete + "\", where an incomplete image is saved; give the report a name of its own";
  }
  return {};
}

std::string full_path_name(const std::string& path) {
  std::vector<char> full(512);
  for (int attempt = 0; attempt < 4; ++attempt) {
    const DWORD length = full_user_path(path.c_str(), full.data(), static_cast<DWORD>(full.size()));
    if (length == 0) return path;
    if (length < full.size()) return std::string(full.data(), length);
    full.resize(length + 1);
  }
  return path;
}

std::string current_folder() {
  const std::string here = full_path_name("x");
  const auto end = here.find_last_of("/\\");
  if (here == "x" || end == std::string::npos) return {};
  // The root keeps its separator: "/" and "C:\".
  return here.substr(0, end == 0 || here[end - 1] == ':' ? end + 1 : end);
}
