// One run of msxdump-info, from its arguments to its output and exit status, without
// touching the process's streams: main prints what comes back.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace msxdump::info {

constexpr int kExitReport = 0;     // every report was printed; two compared images are identical
constexpr int kExitDiffer = 1;     // two compared images differ
constexpr int kExitFailure = 2;    // bad usage, an unreadable image or database, or no extraction

constexpr char kDefaultImage[] = "msx_dump.rom";

struct Options {
  std::vector<std::string> images;  // files and folders, in order; the default image when none is given
  bool compare = false;             // --compare: images holds the two to compare
  std::string database;             // --db FILE; empty: look where openMSX keeps it
  std::string mame;                 // --mame DIR; empty: look where MAME's lists are installed
  std::vector<std::string> dats;    // --dat FILE, any number
  bool lookup = false;              // --lookup: the arguments are hashes, not images
  std::string extract;              // --extract FILE
  std::string report;               // --report FILE: msxdump's report names the image
  bool force = false;
  bool json = false;
  bool help = false;
  bool version = false;
};

// Reads the command line (without the program name). False with a message on misuse.
bool parse_arguments(const std::vector<std::string>& arguments, Options& options, std::string& error);

std::string usage_text();

struct RunResult {
  int status = kExitReport;
  std::string output;  // for standard output
  std::string errors;  // for standard error
};

std::string version_text();

// Takes each piece of the run's output as soon as it is ready (a collection prints file
// by file): text for standard output, then for standard error. False when it could not
// be written, which ends the run.
using RunOutput = std::function<bool(const std::string& output, const std::string& errors)>;

// Carries out the run. database_locations are the softwaredb.xml files read, in order,
// when no --db is given; mame_folders the folders of MAME hash files, when no --mame is.
// Without a RunOutput everything is gathered in the result; with one, the result keeps
// only the status. Text for a person never holds a control character but the line end:
// names and titles from files show them escaped (terminal_text).
RunResult run_info(const Options& options, const std::vector<std::string>& database_locations,
                   const std::vector<std::string>& mame_folders = {}, const RunOutput& emit = {});

}  // namespace msxdump::info
