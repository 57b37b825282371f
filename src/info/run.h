// One run of msxdump-info, from its arguments to its output and exit status, without
// touching the process's streams: main prints what comes back.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "info/command_line.h"

namespace msxdump::info {

constexpr int kExitReport = 0;     // every report was printed; two compared images are identical
constexpr int kExitDiffer = 1;     // two compared images differ
constexpr int kExitFailure = 2;    // bad usage, an unreadable image or database, or no extraction

struct RunResult {
  int status = kExitReport;
  std::string output;  // for standard output
  std::string errors;  // for standard error
};

// Takes each piece of the run's output as soon as it is ready (a collection prints file
// by file): text for standard output, then for standard error. False when it could not
// be written, which ends the run.
using RunOutput = std::function<bool(const std::string& output, const std::string& errors)>;

// Told, after each file of a collection is reported, how many of all are done.
using RunProgress = std::function<void(std::size_t done, std::size_t total)>;

// Carries out the run. database_locations are the softwaredb.xml files read, in order,
// when no --db is given; mame_folders the folders of MAME hash files, when no --mame is.
// Without a RunOutput everything is gathered in the result; with one, the result keeps
// only the status. Text for a person never holds a control character but the line end:
// names and titles from files show them escaped (shown_text), line ends too.
RunResult run_info(const Options& options, const std::vector<std::string>& database_locations,
                   const std::vector<std::string>& mame_folders = {}, const RunOutput& emit = {},
                   const RunProgress& progress = {});

}  // namespace msxdump::info
