// msxdump-info: tells what cartridge images hold and whether the dumps are good, or
// compares two dumps of one cartridge. The work is done by run_info; this prints it.
// The process's entry (backend/*/entry.cpp) hands over the arguments as UTF-8.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "host/program_session.h"
#include "host/shown_text.h"
#include "info/command_line.h"
#include "info/entry.h"
#include "report/json.h"
#include "info/run.h"
#include "info/system.h"

namespace msxdump::info {

namespace {

int run_program(const std::vector<std::string>& arguments) {
  Options options;
  std::string error;
  if (!parse_arguments(arguments, options, error)) {
    // The message may quote an argument, which may hold anything.
    write_text(stderr, "msxdump-info: " + shown_text(error) + "\n" + usage_text());
    return kExitFailure;
  }
  prepare_console_for_utf8();
  // Each file's report is printed as soon as it is made. One that did not reach its
  // file (a full disk, a closed pipe) is a failure, and ends the run.
  bool written = true;
  RunResult result;
  try {
    result = run_info(options, software_database_locations(), mame_hash_folders(),
                      [&](const std::string& output, const std::string& errors) {
                        written = write_text(stdout, output);
                        write_text(stderr, errors);
                        return written;
                      });
  } catch (const std::bad_alloc&) {
    // Wherever the run ran out (the databases are refused by name where they do), it
    // ends with a reason and a failing status, never an abort.
    write_text(stderr, "msxdump-info: out of memory; the run was stopped.\n");
    return kExitFailure;
  }
  if (!written) {
    write_text(stderr, "msxdump-info: the report could not be written to standard output.\n");
    return kExitFailure;
  }
  return result.status;
}

}  // namespace

int info_main(const std::vector<std::string>& arguments) {
  turn_off_error_dialogs();
  const int status = run_program(arguments);
  // A double-click or a file dropped on the program opens a console of its own, which
  // would close with the report unread.
  if (console_is_own()) {
    write_text(stdout, "press any key to exit.\n");
    wait_for_one_key();
  }
  return status;
}

}  // namespace msxdump::info
