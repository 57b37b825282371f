// Command-line handling of msxdump: the options, their values and the usage text, the
// checks of the names the run will write, and the words of the commands it suggests.
#include "app/command_line.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "app/console_io.h"
#include "app/exit_status.h"
#include "app/save_image.h"
#include "platform/api.h"

namespace {

constexpr char kUsage[] =
    "Usage: msxdump [OPTION]...\n"
    "Copies the ROM of the MSX cartridge in the USB dump device to msx_dump.rom in\n"
    "the current folder. With no argument it dumps: it looks for the device on the\n"
    "removable drives D to Z (on Linux and macOS, MSXDUMP_DRIVES can name them, as in\n"
    "MSXDUMP_DRIVES='E=/media/stick').\n"
    "  --verify           read every bank twice, each under a selection of its own,\n"
    "                     and accept it when two reads agree (up to 8 reads; 3 must\n"
    "                     agree after a wholesale change); unstable banks, a stuck\n"
    "                     data line, a cartridge that stopped answering and an image\n"
    "                     of one byte value fail the dump; prints CRC-32 and SHA-1\n"
    "  --identify         end with what the image is, as msxdump-info beside msxdump\n"
    "                     finds it in the databases (title, grade, size, mapper)\n"
    "  --dat FILE         also look the image up in this DAT file; may be repeated;\n"
    "                     implies --identify\n"
    "  -o, --output FILE  save the image as FILE instead of msx_dump.rom (an\n"
    "                     incomplete one with .incomplete before FILE's extension)\n"
    "  --drive X          look for the device on drive X only\n"
    "  --list             list the drives looked at, and why each was or was not\n"
    "                     taken as the device; nothing is sent to any drive\n"
    "  --no-wait          do not wait for a key before exiting\n"
    "  --report FILE      write a JSON report of the run to FILE (device, every\n"
    "                     bank's reads, hashes, times, exit status); failed: exit 2\n"
    "  -h, --help, /?     print this text\n"
    "  --version          print the version\n"
    "An earlier image of another cartridge at the name is kept under the first free\n"
    "numbered name (msx_dump.1.rom, ...). A name that is a folder, a symbolic link, a\n"
    "FIFO or a device is refused before anything is sent to the device.\n"
    "Exit status: 0 a complete dump was saved (--list: the device was found), 1 no\n"
    "device was found or it is in use by another dump, 2 the dump is incomplete or\n"
    "could not be saved, or the command line was wrong.\n";

Options refused(std::string problem) {
  Options options;
  options.action = Action::refuse;
  options.problem = std::move(problem);
  return options;
}

// "E", "e:", "E:\" and "E:/" all name drive E; anything else names none (0).
char drive_letter(std::string_view text) {
  if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return 0;
  const std::string_view rest = text.substr(1);
  if (!(rest.empty() || rest == ":" || rest == ":\\" || rest == ":/")) return 0;
  return static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
}

// Whether a value is itself one of our options, as when "-o --verify" forgot the file
// name: a likely mistake, refused. A file of such a name is still reachable ("./--verify").
bool is_option(std::string_view value) {
  constexpr std::string_view kOptions[] = {"--verify", "--identify", "--list", "--no-wait", "--output", "-o",
                                           "--drive",  "--report",   "--dat",  "--help",    "-h",       "/?",
                                           "--version"};
  const std::string_view name = value.substr(0, value.rfind("--", 0) == 0 ? value.find('=') : value.npos);
  for (const std::string_view option : kOptions) {
    if (name == option) return true;
  }
  return false;
}

}  // namespace

Options parse_options(int argc, const char* const* argv) {
  Options options;
  if (argc == 2) {
    const std::string_view only = argv[1];
    if (only == "--help" || only == "-h" || only == "/?") options.action = Action::help;
    if (only == "--version") options.action = Action::version;
    if (options.action != Action::dump) return options;
  }
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    // An option's value follows it, or is joined to it by '=' (--output=FILE).
    std::string_view name = argument;
    const char* joined = nullptr;
    if (argument.rfind("--", 0) == 0) {
      if (const auto equals = argument.find('='); equals != std::string_view::npos) {
        name = argument.substr(0, equals);
        joined = argv[i] + equals + 1;
      }
    }
    const bool takes_value =
        name == "--output" || name == "-o" || name == "--drive" || name == "--report" || name == "--dat";
    if (joined != nullptr && !takes_value)
      return refused("option " + std::string(name) + " takes no value");
    const char* value = joined;
    if (takes_value && value == nullptr) {
      if (i + 1 >= argc) return refused("option " + std::string(name) + " needs a value");
      value = argv[++i];
    }

    if (value != nullptr && (name == "--output" || name == "-o" || name == "--report" || name == "--dat") &&
        is_option(value)) {
      return refused("option " + std::string(name) + " takes a file name, not the option \"" + value +
                     "\"; write ./" + value + " for a file of that name");
    }

    if (name == "--help" || name == "-h" || name == "/?" || name == "--version") {
      return refused("option " + std::string(name) + " stands alone");
    } else if (name == "--verify") {
      options.verify = true;
    } else if (name == "--identify") {
      options.identify = true;
    } else if (name == "--dat") {
      if (value[0] == '\0') return refused("option --dat needs a file name");
      options.dats.emplace_back(value);
      options.identify = true;
    } else if (name == "--list") {
      options.action = Action::list;
    } else if (name == "--no-wait") {
      options.no_wait = true;
    } else if (name == "--output" || name == "-o") {
      if (value[0] == '\0') return refused("option " + std::string(name) + " needs a file name");
      options.output = value;
    } else if (name == "--report") {
      if (value[0] == '\0') return refused("option --report needs a file name");
      options.report = value;
    } else if (name == "--drive") {
      options.drive = drive_letter(value);
      if (options.drive == 0)
        return refused("option --drive takes a drive letter such as E, not \"" + std::string(value) + "\"");
    } else {
      return refused("unexpected argument \"" + std::string(argument) + "\"");
    }
  }
  return options;
}

int answer_without_dump(const Options& options) {
  if (options.action == Action::refuse) {
    complain(options.usage_hint ? "msxdump: %s (msxdump --help lists the options)\n" : "msxdump: %s.\n",
             options.problem.c_str());
    return kExitFailed;
  }
  std::fputs(options.action == Action::help ? kUsage : "msxdump " MSXDUMP_VERSION "\n", stdout);
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? kExitComplete : kExitFailed;
}

// Quoting for sh and for Windows' shells.

namespace {

bool plain(char c, ShellStyle style) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  if (c == '.' || c == '_' || c == '-' || c == '/' || c == ':' || c == '+' || c == ',') return true;
  return style == ShellStyle::windows && c == '\\';
}

}  // namespace

std::string shell_word(const std::string& word, ShellStyle style) {
  bool quote = word.empty();
  for (const char c : word) quote = quote || !plain(c, style);
  if (!quote) return word;
  if (style == ShellStyle::windows) {
    // Windows names hold no '"'; one that came from elsewhere is escaped as the C
    // runtime reads it.
    std::string text = "\"";
    for (const char c : word) text += c == '"' ? std::string("\\\"") : std::string(1, c);
    return text + "\"";
  }
  std::string text = "'";
  for (const char c : word) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return text + "'";
}

std::string info_command(const std::string& image, ShellStyle style) {
  return "msxdump-info " + std::string(!image.empty() && image.front() == '-' ? "-- " : "") +
         shell_word(image, style);
}

// The checks of the run's output names, over the platform's file calls.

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
