// The command line of msxdump: its options, the names it gives for the run to write,
// checked before any drive is looked at, and the command lines that a run suggests.
// With no argument it dumps exactly as it always has (double-clicking it on Windows
// passes none). Every argument is read before any drive is looked at, so that a
// mistyped option never starts a dump.
#pragma once

#include <string>
#include <vector>

enum class Action {
  dump,     // find the device and dump it
  list,     // describe the drives looked at; send nothing to any of them
  help,     // print the usage
  version,  // print the version
  refuse,   // the command line is wrong: problem says why
};

struct Options {
  Action action = Action::dump;
  std::string problem;  // for Action::refuse, one line without its line feed
  bool usage_hint = true;  // for Action::refuse: point to --help (not for a name's problem)
  bool verify = false;  // read each bank twice and accept it only when the reads agree
  bool identify = false;  // end with the image's verdict from msxdump-info
  std::vector<std::string> dats;  // DAT files for msxdump-info to read as well (--dat)
  std::string output;   // the image's path; empty: msx_dump.rom in the current folder
  char drive = 0;       // look only at this drive letter ('A' to 'Z'); 0: D to Z
  bool no_wait = false; // no key wait at the end
  std::string report;   // where to write the JSON report; empty: none
};

// Reads the arguments; prints nothing.
Options parse_options(int argc, const char* const* argv);

// Answers help, version and refuse: prints to stdout or stderr and returns the exit
// status. A failed write of asked-for text (a full disk, a closed pipe) is a failure.
int answer_without_dump(const Options& options);

// What the system the program runs on makes of names: how its shell reads a command
// line, whether its file names tell case apart, and which names are its devices. The
// build picks command_line_posix.cpp or command_line_win32.cpp, as it picks the platform
// layer's files.
enum class ShellStyle {
  posix,    // sh and its kin: single quotes keep everything as it is
  windows,  // cmd.exe and PowerShell: double quotes around a name
};

ShellStyle native_shell_style();

// Whether "A.ROM" and "a.rom" name one file, as on Windows' file systems.
bool file_names_ignore_case();

// Whether the system takes CON, PRN, AUX, NUL, COM1 to COM9 and LPT1 to LPT9 (and
// CONIN$, CONOUT$) for devices in every folder, whatever the extension (Windows).
bool device_names_reserved();

// Command lines that the run suggests, written so that pasting them into the shell they
// are meant for runs them as shown: nothing in a name is expanded or taken as an option.

// One word of a command line: as it is when it holds only characters that no shell
// treats specially; else quoted, for sh in single quotes (a quote inside as '\''),
// for Windows in double quotes.
std::string shell_word(const std::string& word, ShellStyle style);

// "msxdump-info NAME", with "--" before a name that starts with '-'.
std::string info_command(const std::string& image, ShellStyle style);

// The names that a dump run writes (the image, its incomplete form, the report), checked
// before anything is sent to the device, so that a mistake in them costs a line and
// exit status 2, never a dump. check_output_names holds every rule, so that a rule of
// one system joins the others there.

// What is wrong with the names, as one line without a full stop or line feed; empty
// when they may be used. image: the -o name, empty for msx_dump.rom; report: the
// --report name, empty for none.
std::string check_output_names(const std::string& image, const std::string& report);

// Why a plain file may not be put at path: a folder, a symbolic link (never replaced
// and never written through), or anything else that is no regular file (a FIFO, a
// device, a socket). Empty when path is a regular file or nothing.
std::string not_a_plain_file(const std::string& path);

// Whether two names reach one file: by the file's identity where both exist, else by
// their full names with "." and ".." worked out (and case ignored where the system's
// names ignore it).
bool same_file(const std::string& a, const std::string& b);

// The full path of a name as the current folder makes it, of any length; the name
// itself when the system cannot tell.
std::string full_path_name(const std::string& path);

// The current folder, of any length; empty when the system cannot tell.
std::string current_folder();

// The device that `path`'s last part names on Windows (CON, PRN, AUX, NUL, COM1 to COM9,
// LPT1 to LPT9, CONIN$, CONOUT$, in any case, with or without an extension, as "NUL"),
// or empty. The rule holds on every build; check_output_names applies it where the
// system reserves these names (device_names_reserved).
std::string windows_device_name(const std::string& path);
