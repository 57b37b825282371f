// msxdump-info: tells what cartridge images hold and whether the dumps are good, or
// compares two dumps of one cartridge. The work is done by run_info; this prints it.
// The process's entry (backend/*/entry.cpp) hands over the arguments as UTF-8.
#include <chrono>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "host/program_session.h"
#include "host/shown_text.h"
#include "info/command_line.h"
#include "info/entry.h"
#include "report/json.h"
#include "info/progress.h"
#include "info/run.h"
#include "info/system.h"

namespace msxdump::info {

namespace {

int run_program(const std::vector<std::string>& arguments) {
  Options options;
  std::string error;
  if (!parse_arguments(arguments, options, error)) {
    // The message may quote an argument, which may hold anything.
    write_text(stderr, "msxdump-info: " + shown_text(error) + " (msxdump-info --help lists the options)\n");
    return kExitFailure;
  }
  prepare_console_for_utf8();
  // Each file's report is printed as soon as it is made. One that did not reach its
  // file (a full disk, a closed pipe) is a failure, and ends the run.
  bool written = true;
  // The progress line is for a person watching standard error: never in a file or a pipe.
  ProgressLine progress_line;
  const bool show_progress = is_terminal(stderr);
  const auto start = std::chrono::steady_clock::now();
  const auto progress = [&](std::size_t done, std::size_t total) {
    if (total < 2) return;  // one image: its report is all there is to wait for
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    write_text(stderr, progress_line.update(done, total, seconds.count()));
  };
  RunResult result;
  try {
    result = run_info(options, software_database_locations(), mame_hash_folders(),
                      [&](const std::string& output, const std::string& errors) {
                        // Off before anything else is printed; the next file draws it again.
                        if (show_progress) write_text(stderr, progress_line.erase());
                        written = write_text(stdout, output);
                        write_text(stderr, errors);
                        return written;
                      },
                      show_progress ? RunProgress(progress) : RunProgress());
  } catch (const std::bad_alloc&) {
    // Wherever the run ran out (the databases are refused by name where they do), it
    // ends with a reason and a failing status, never an abort.
    if (show_progress) write_text(stderr, progress_line.erase());
    write_text(stderr, "msxdump-info: out of memory; the run was stopped.\n");
    return kExitFailure;
  }
  if (show_progress) write_text(stderr, progress_line.erase());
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
  // would close with the report unread. The prompt goes to standard error, and only
  // when the wait happens: standard output may be a file that must hold the report alone.
  if (console_is_own()) wait_for_one_key("press any key to exit.\n");
  return status;
}

}  // namespace msxdump::info
