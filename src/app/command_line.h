// The command line of msxdump. With no argument it dumps exactly as it always has
// (double-clicking it on Windows passes none). Every argument is read before any drive
// is looked at, so that a mistyped option never starts a dump.
#pragma once

#include <string>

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
