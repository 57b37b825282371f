// The command line of msxdump: its options, the names it gives for the run to write,
// checked before any drive is looked at, and the command lines that a run suggests.
// With no argument it dumps exactly as it always has (double-clicking it on Windows
// passes none). Every argument is read before any drive is looked at, so that a
// mistyped option never starts a dump.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/output_rule.h"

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

  bool operator==(const Options&) const = default;
};

// Reads the arguments; prints nothing.
Options parse_options(int argc, const char* const* argv);

// Whether the option of this name takes a value (after it, or joined by '=').
bool option_takes_value(std::string_view name);

// Answers help, version and refuse: prints to stdout or stderr and returns the exit
// status. A failed write of asked-for text (a full disk, a closed pipe) is a failure.
int answer_without_dump(const Options& options);

// How the shell of the system the program runs on reads a command line. The
// build picks command_line_posix.cpp or command_line_win32.cpp, as it picks the platform
// layer's files.
enum class ShellStyle {
  posix,    // sh and its kin: single quotes keep everything as it is
  windows,  // cmd.exe and PowerShell: double quotes around a name
};

ShellStyle native_shell_style();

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
// exit status 2, never a dump. Each name passes the one rule of host/output_rule.h;
// here they are also kept apart from one another.

// What is wrong with the names, as one line without a full stop or line feed; empty
// when they may be used. image: the -o name, empty for msx_dump.rom; report: the
// --report name, empty for none; device_drive: the dump device's drive letter when it
// is known (--drive, or once it was found), else 0.
std::string check_output_names(const std::string& image, const std::string& report, char device_drive = 0);

// Why the report may not be written at `report`: the rule, where only an earlier report
// of msxdump (by its content) may be replaced. Empty when it may.
std::string report_name_problem(const std::string& report, char device_drive = 0);
