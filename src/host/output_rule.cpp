// The rule for every name the two programs write, over the platform's file calls.
#include "host/output_rule.h"

#include <cctype>
#include <string_view>
#include <vector>

#include "host/staged_file.h"
#include "platform/api.h"

namespace {

bool separator(char c) { return c == '/' || c == '\\'; }

bool missing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// The last part of a path, after the last '/' or '\' (and on Windows after a drive's
// colon: "C:x.rom" is x.rom on drive C).
std::string last_part(const std::string& path) {
  std::string_view name = path;
  if (const auto end = name.find_last_of("/\\"); end != std::string_view::npos) name.remove_prefix(end + 1);
  if (device_names_reserved() && name.size() >= 2 && name[1] == ':' &&
      std::isalpha(static_cast<unsigned char>(name[0])) && name.size() == path.size()) {
    name.remove_prefix(2);
  }
  return std::string(name);
}

// The folder part of a full path; a root keeps its separator ("/", "C:\").
std::string folder_of(const std::string& full) {
  auto end = full.size();
  while (end > 0 && !separator(full[end - 1])) --end;
  if (end == 0) return {};
  auto folder_end = end;
  while (folder_end > 0 && separator(full[folder_end - 1])) --folder_end;
  if (folder_end == 0 || full[folder_end - 1] == ':') return full.substr(0, end);
  return full.substr(0, folder_end);
}

// The folder part as the user wrote it, for the words of a refusal.
std::string written_folder(const std::string& path) {
  const std::string folder = folder_of(path);
  if (!folder.empty()) return folder;
  if (device_names_reserved() && path.size() >= 2 && path[1] == ':') return path.substr(0, 2);
  return {};
}


// What stands at path, if it may not be replaced by a regular file whatever it holds.
std::string kind_problem(const std::string& path) {
  const DWORD kind = user_file_kind(path.c_str());
  switch (kind) {
    case USER_FILE_MISSING:
    case USER_FILE_REGULAR:
    case USER_FILE_UNKNOWN: return {};
    case USER_FILE_LINK:
      return "\"" + path + "\" is a symbolic link, and a link is neither replaced nor written through";
    case USER_FILE_FOLDER: return "\"" + path + "\" is a folder";
    default: return "\"" + path + "\" is " + file_kind_words(kind) + ", not a regular file";
  }
}

// Why the folder that is to hold path cannot: empty when it can, or when the system
// does not say.
std::string folder_problem(const std::string& path) {
  const std::string folder = written_folder(path);
  if (folder.empty()) return {};
  const DWORD attributes = user_file_attributes(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return missing(GetLastError()) ? "the folder \"" + folder + "\" does not exist" : std::string();
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return "\"" + folder + "\" is not a folder";
  return {};
}

// Whether every name that a save of path makes fits: path itself and the temporary
// that is staged beside it.
std::string length_problem(const std::string& path) {
  for (const std::string& name : {path, staged_name_beside(path)}) {
    DWORD name_length = 0, longest_name = 0, path_length = 0, longest_path = 0;
    if (!user_name_limits(name.c_str(), &name_length, &longest_name, &path_length, &longest_path)) continue;
    if (name_length > longest_name) {
      return "the name \"" + last_part(path) + "\" is longer than its folder allows (" +
             std::to_string(name_length) + " of at most " + std::to_string(longest_name) + ")";
    }
    if (path_length > longest_path) {
      return "the path is longer than the system allows (" + std::to_string(path_length) + " of at most " +
             std::to_string(longest_path) + (name == path ? "" : ", with the temporary name of the save") + ")";
    }
  }
  return {};
}

std::string key_of(const std::string& path) {
  std::vector<char> key(512);
  for (int attempt = 0; attempt < 4; ++attempt) {
    const DWORD length = user_path_key(path.c_str(), key.data(), static_cast<DWORD>(key.size()));
    if (length == 0) return {};
    if (length < key.size()) return std::string(key.data(), length);
    key.resize(length + 1);
  }
  return {};
}

// The folder that holds drive `letter`'s root as the system names it.
std::string drive_root(char letter) {
  char folder[4096] = {};
  if (drive_root_folder(letter, folder, sizeof folder) != 0) return folder;
  return std::string(1, letter) + ":\\";
}

std::string drive_problem(const std::string& path, char letter) {
  if (letter == 0) return {};
  std::string root = key_of(drive_root(letter));
  const std::string key = key_of(path);
  if (root.empty() || key.empty()) return {};
  if (!separator(root.back())) root += key.find('\\') != std::string::npos ? '\\' : '/';
  if (key.rfind(root, 0) != 0) return {};
  return "it is on the dump device's drive " + std::string(1, letter) +
         ":, where nothing but the device's own files is written";
}

struct FileIdentity {
  bool known = false;
  DWORD volume = 0;
  DWORD index_high = 0;
  DWORD index_low = 0;
};

// Only a regular file is opened for its identity: an open of a FIFO could block.
FileIdentity identity_of(const std::string& path) {
  FileIdentity identity;
  if (user_file_kind(path.c_str()) != USER_FILE_REGULAR) return identity;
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

}  // namespace

const char* file_kind_words(DWORD kind) {
  switch (kind) {
    case USER_FILE_FIFO: return "a FIFO";
    case USER_FILE_CHARACTER_DEVICE: return "a device";
    case USER_FILE_BLOCK_DEVICE: return "a block device";
    case USER_FILE_SOCKET: return "a socket";
    case USER_FILE_FOLDER: return "a folder";
    default: return "neither a file nor a folder";
  }
}

std::string windows_device_name(const std::string& path) {
  std::string_view base = path;
  if (const auto end = base.find_last_of("/\\"); end != std::string_view::npos) base.remove_prefix(end + 1);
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
  if (upper.rfind("COM", 0) != 0 && upper.rfind("LPT", 0) != 0) return {};
  const std::string_view digit = std::string_view(upper).substr(3);
  // The digits 0 to 9, and the superscripts one, two and three in UTF-8.
  for (const std::string_view each : {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "\xC2\xB9", "\xC2\xB2",
                                      "\xC2\xB3"}) {
    if (digit == each) return upper;
  }
  return {};
}

std::string output_name_problem(const std::string& path, const OutputRule& rule) {
  const std::string name = last_part(path);
  if (path.empty() || separator(path.back()) || name.empty() || name == "." || name == "..") {
    return "\"" + path + "\" names a folder, not a file";
  }
  if (device_names_reserved()) {
    const std::string device = windows_device_name(path);
    if (!device.empty()) return "\"" + name + "\" names the device " + device + " of Windows, not a file";
    if (name.find(':') != std::string::npos) {
      return "\"" + name + "\" names a stream inside the file \"" + name.substr(0, name.find(':')) +
             "\", not a file of its own";
    }
  }
  if (std::string problem = kind_problem(path); !problem.empty()) return problem;
  if (std::string problem = folder_problem(path); !problem.empty()) return problem;
  if (rule.needs_room) {
    if (std::string problem = length_problem(path); !problem.empty()) return problem;
  }
  if (std::string problem = drive_problem(path, rule.device_drive); !problem.empty()) return problem;
  if (rule.replaceable != nullptr && user_file_kind(path.c_str()) == USER_FILE_REGULAR) {
    std::string unreadable;
    if (!rule.replaceable(path, unreadable)) {
      if (!unreadable.empty()) {
        return "the file there cannot be read (" + unreadable + "), so it is not known to be " +
               rule.own_kind + ", and it is never replaced";
      }
      return "a file that is not " + std::string(rule.own_kind) + " is there, and it is never replaced";
    }
  }
  return {};
}

bool same_output_file(const std::string& a, const std::string& b) {
  const FileIdentity first = identity_of(a);
  const FileIdentity second = identity_of(b);
  if (first.known && second.known) {
    return first.volume == second.volume && first.index_high == second.index_high &&
           first.index_low == second.index_low;
  }
  // One name that reaches a file and one that reaches none name two files, unless
  // neither could be looked at.
  if (exists(a) != exists(b)) return false;
  const std::string key_a = key_of(a);
  return !key_a.empty() && key_a == key_of(b);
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
