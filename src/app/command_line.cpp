// Command-line handling of msxdump: the options, their values and the usage text, the
// checks of the names the run will write, and the words of the commands it suggests.
#include "app/command_line.h"

#include <cctype>
#include <cstdio>
#include <string_view>

#include "app/console_io.h"
#include "app/exit_status.h"
#include "app/path_names.h"
#include "app/save_image.h"
#include "host/option_usage.h"
#include "platform/api.h"
#include "report/run_report.h"

namespace {

// How an option takes its value.
enum class Value {
  none,   // no value: "--verify"
  file,   // a file name, not empty and not one of the options: "--report FILE"
  drive,  // a drive letter: "--drive X"
};

// One option of msxdump: the usage text, the checks of a value and the parse all come
// from these rows, so that an option is its row and its use.
struct Row {
  std::string_view names[3];  // as the usage lists them; the unused ones empty
  Value value;
  Action alone;  // help or version: the only argument; else Action::dump
  // Takes the option's value into the options; a problem in it as one line, else empty.
  std::string (*set)(Options& options, std::string_view value);
  std::string_view help;  // lines after the names, split by line feeds
};

// Whether the text names a drive ("E", "e:", "E:\" and "E:/" all name drive E); anything
// else names none (0).
char drive_letter(std::string_view text) {
  // The cast is needed because isalpha is undefined for a negative char, which a non-ASCII byte
  // can be.
  if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return 0;
  const std::string_view rest = text.substr(1);
  if (!(rest.empty() || rest == ":" || rest == ":\\" || rest == ":/")) return 0;
  return static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
}

constexpr Row kRows[] = {
    {{"--verify"}, Value::none, Action::dump,
     [](Options& options, std::string_view) {
       options.verify = true;
       return std::string();
     },
     "read every bank twice, each under a selection of its own,\n"
     "and accept it when two reads agree (up to 8 reads; 3 must\n"
     "agree after a wholesale change); unstable banks, a stuck\n"
     "data line, a cartridge that stopped answering and an image\n"
     "of one byte value fail the dump; prints CRC-32 and SHA-1"},
    {{"--identify"}, Value::none, Action::dump,
     [](Options& options, std::string_view) {
       options.identify = true;
       return std::string();
     },
     "end with what the image is, as msxdump-info beside msxdump\n"
     "finds it in the databases (title, grade, size, mapper)"},
    {{"--dat"}, Value::file, Action::dump,
     [](Options& options, std::string_view value) {
       options.dats.emplace_back(value);
       options.identify = true;
       return std::string();
     },
     "also look the image up in this DAT file; may be repeated;\n"
     "implies --identify"},
    {{"-o", "--output"}, Value::file, Action::dump,
     [](Options& options, std::string_view value) {
       options.output = value;
       return std::string();
     },
     "save the image as FILE instead of msx_dump.rom (an\n"
     "incomplete one with .incomplete before FILE's extension)"},
    {{"--drive"}, Value::drive, Action::dump,
     [](Options& options, std::string_view value) {
       options.drive = drive_letter(value);
       if (options.drive != 0) return std::string();
       return "option --drive takes a drive letter such as E, not \"" + std::string(value) + "\"";
     },
     "look for the device on drive X only"},
    {{"--list"}, Value::none, Action::dump,
     [](Options& options, std::string_view) {
       options.action = Action::list;
       return std::string();
     },
     "list the drives looked at, and why each was or was not\n"
     "taken as the device; nothing is sent to any drive"},
    {{"--no-wait"}, Value::none, Action::dump,
     [](Options& options, std::string_view) {
       options.no_wait = true;
       return std::string();
     },
     "do not wait for a key before exiting"},
    {{"--report"}, Value::file, Action::dump,
     [](Options& options, std::string_view value) {
       options.report = value;
       return std::string();
     },
     "write a JSON report of the run to FILE (device, every\n"
     "bank's reads, hashes, times, exit status); failed: exit 2"},
    {{"-h", "--help", "/?"}, Value::none, Action::help, nullptr, "print this text"},
    {{"--version"}, Value::none, Action::version, nullptr, "print the version"},
};

constexpr std::string_view kAbout =
    "Usage: msxdump [OPTION]...\n"
    "Copies the ROM of the MSX cartridge in the USB dump device to msx_dump.rom in\n"
    "the current folder. With no argument it dumps: it looks for the device on the\n"
    "removable drives D to Z (on Linux and macOS, MSXDUMP_DRIVES can name them, as in\n"
    "MSXDUMP_DRIVES='E=/media/stick').\n";

constexpr std::string_view kAfterOptions =
    "An earlier image of another cartridge at the name is kept under the first free\n"
    "numbered name (msx_dump.1.rom, ...). A name that is a folder, a symbolic link, a\n"
    "FIFO or a device is refused before anything is sent to the device.\n"
    "Exit status: 0 a complete dump was saved (--list: the device was found), 1 no\n"
    "device was found or it is in use by another dump, 2 the dump is incomplete or\n"
    "could not be saved, or the command line was wrong.\n";

// Where an option's help starts: the names and their value in the columns before it.
constexpr std::size_t kHelpColumn = 21;

std::string usage_text() {
  std::string text(kAbout);
  for (const Row& row : kRows) {
    const std::string_view shown = row.value == Value::file ? "FILE" : row.value == Value::drive ? "X" : "";
    text += option_usage(row.names, shown, row.help, kHelpColumn);
  }
  return text.append(kAfterOptions);
}

// The row of an option's name as written (the part before '=' of a joined value);
// none for an argument that is no option.
const Row* find_row(std::string_view name) {
  for (const Row& row : kRows) {
    if (names_option(row.names, name)) return &row;
  }
  return nullptr;
}

// Whether a value is itself one of our options, as when "-o --verify" forgot the file
// name: a likely mistake, refused. A file of such a name is still reachable ("./--verify").
bool is_option(std::string_view value) {
  return find_row(value.substr(0, value.rfind("--", 0) == 0 ? value.find('=') : value.npos)) != nullptr;
}

// Starts from fresh Options, so nothing parsed before the mistake reaches the caller.
Options refused(std::string problem) {
  Options options;
  options.action = Action::refuse;
  options.problem = std::move(problem);
  return options;
}

}  // namespace

bool option_takes_value(std::string_view name) {
  const Row* row = find_row(name);
  return row != nullptr && row->value != Value::none;
}

Options parse_options(int argc, const char* const* argv) {
  Options options;
  if (argc == 2) {
    if (const Row* row = find_row(argv[1]); row != nullptr && row->alone != Action::dump) {
      options.action = row->alone;
      return options;
    }
  }
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    // An option's value follows it, or is joined to it by '=' (--output=FILE).
    std::string_view name = argument;
    const char* joined = nullptr;
    if (argument.rfind("--", 0) == 0) {
      if (const auto equals = argument.find('='); equals != std::string_view::npos) {
        name = argument.substr(0, equals);
        joined = argv[i] + equals + 1;
      }
    }
    const Row* row = find_row(name);
    const bool takes_value = row != nullptr && row->value != Value::none;
    if (joined != nullptr && !takes_value)
      return refused("option " + std::string(name) + " takes no value");
    const char* value = joined;
    if (takes_value && value == nullptr) {
      if (i + 1 >= argc) return refused("option " + std::string(name) + " needs a value");
      value = argv[++i];
    }
    if (row == nullptr) return refused("unexpected argument \"" + std::string(argument) + "\"");
    if (row->value == Value::file && is_option(value)) {
      return refused("option " + std::string(name) + " takes a file name, not the option \"" + value +
                     "\"; write ./" + value + " for a file of that name");
    }
    if (row->alone != Action::dump) return refused("option " + std::string(name) + " stands alone");
    if (row->value == Value::file && value[0] == '\0')
      return refused("option " + std::string(name) + " needs a file name");
    if (std::string problem = row->set(options, value != nullptr ? value : ""); !problem.empty())
      return refused(std::move(problem));
  }
  return options;
}

int answer_without_dump(const Options& options) {
  if (options.action == Action::refuse) {
    complain(options.usage_hint ? "msxdump: %s (msxdump --help lists the options)\n" : "msxdump: %s.\n",
             options.problem.c_str());
    return kExitFailed;
  }
  const std::string text = options.action == Action::help ? usage_text() : "msxdump " MSXDUMP_VERSION "\n";
  std::fputs(text.c_str(), stdout);
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? kExitComplete : kExitFailed;
}

// Quoting for sh and for Windows' shells.

namespace {

// A list of what needs no quoting; any character outside it, such as a space or a non-ASCII byte,
// gets the whole word quoted. A backslash is plain only for Windows, because sh takes it as an
// escape.
bool plain(char c, ShellStyle style) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  if (c == '.' || c == '_' || c == '-' || c == '/' || c == ':' || c == '+' || c == ',') return true;
  return style == ShellStyle::windows && c == '\\';
}

}  // namespace

// Returns the word so that the shell reads it as one argument: my file.rom becomes "my file.rom"
// for Windows and 'my file.rom' for sh.
std::string shell_word(const std::string& word, ShellStyle style) {
  // An empty word left unquoted would vanish from the command.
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
  // Nothing can be escaped inside single quotes in sh, so a quote closes the string, adds an
  // escaped quote and opens it again: it's becomes 'it'\''s'.
  for (const char c : word) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return text + "'";
}

// A name that begins with '-' gets "-- " before it, to be read as a file and not as an option:
// -a.rom gives "msxdump-info -- -a.rom".
std::string info_command(const std::string& image, ShellStyle style) {
  return "msxdump-info " + std::string(!image.empty() && image.front() == '-' ? "-- " : "") +
         shell_word(image, style);
}

// The checks of the run's output names: the rule of host/output_rule.h for each name,
// and the names kept apart from one another.

namespace {

constexpr char kImageFile[] = "msx_dump.rom";

// A report is small; a file far larger is none.
constexpr DWORD kLargestReport = 1024 * 1024;

// Whether the regular file at path is a report that msxdump wrote: only such a file may
// be replaced by the new report. A file that cannot be read whole is taken for none; when
// the system refused it (no permission, a read error), its reason is in `unreadable`.
bool holds_a_report(const std::string& path, std::string& unreadable) {
  HANDLE file = create_user_file(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // Gone since it was looked at: nothing is there to keep.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return true;
    unreadable = plain_reason(error);
    return false;
  }
  DWORD high = 0;
  const DWORD size = GetFileSize(file, &high);
  std::string text;
  bool whole = size != INVALID_FILE_SIZE && high == 0 && size <= kLargestReport;
  if (whole) {
    text.resize(size);
    DWORD got = 0;
    const bool read = size == 0 || ReadFile(file, text.data(), size, &got, nullptr) != FALSE;
    if (!read) unreadable = plain_reason(GetLastError());
    whole = read && (size == 0 || got == size);
  }
  CloseHandle(file);
  msxdump::report::RunReport document;
  std::string error;
  return whole && msxdump::report::parse_run_report(text, document, error);
}

}  // namespace

std::string report_name_problem(const std::string& report, char device_drive) {
  OutputRule rule;
  rule.replaceable = holds_a_report;
  rule.own_kind = "a report of msxdump";
  rule.device_drive = device_drive;
  return output_name_problem(report, rule);
}

std::string check_output_names(const std::string& image, const std::string& report, char device_drive) {
  const std::string image_name = image.empty() ? kImageFile : image;
  OutputRule rule;
  rule.device_drive = device_drive;
  if (std::string problem = output_name_problem(image_name, rule); !problem.empty()) {
    return "the image cannot be saved as \"" + image_name + "\": " + problem;
  }
  const std::string incomplete = incomplete_name(image_name);
  rule.needs_room = false;
  if (std::string problem = output_name_problem(incomplete, rule); !problem.empty()) {
    return "an incomplete image could not be saved as \"" + incomplete + "\": " + problem;
  }
  rule.needs_room = true;
  if (report.empty()) return {};
  if (same_output_file(report, image_name)) {
    return "--report names the image's own file \"" + image_name + "\"; give the report a name of its own";
  }
  if (same_output_file(report, incomplete)) {
    return "--report names \"" + incomplete +
           "\", where an incomplete image is saved; give the report a name of its own";
  }
  if (std::string problem = report_name_problem(report, device_drive); !problem.empty()) {
    return "the report cannot be written to \"" + report + "\": " + problem;
  }
  return {};
}
