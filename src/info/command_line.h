// msxdump-info's command line: the usage text, and the arguments read into Options,
// refused whole when they ask for what cannot be done together.
#pragma once

#include <string>
#include <vector>

namespace msxdump::info {

constexpr char kDefaultImage[] = "msx_dump.rom";
// Each file in flight holds its image (2 MiB) and its windows' hashes: a bound keeps a
// mistyped --jobs from asking for thousands of threads.
constexpr unsigned kMostJobs = 256;

struct Options {
  std::vector<std::string> images;  // files and folders, in order; the default image when none is given
  bool compare = false;             // --compare: images holds the two to compare
  std::string database;             // --db FILE; empty: look where openMSX keeps it
  std::string mame;                 // --mame DIR; empty: look where MAME's lists are installed
  std::vector<std::string> dats;    // --dat FILE, any number
  bool lookup = false;              // --lookup: the arguments are hashes, not images
  std::string extract;              // --extract FILE
  std::string report;               // --report FILE: msxdump's report names the image
  bool brief = false;               // --brief: one tab-separated line per file
  bool audit = false;               // --audit: what the files hold of each DAT, and lack
  std::string fixdat;               // --fixdat FILE: the entries missing, as a DAT (implies audit)
  bool force = false;
  bool json = false;
  unsigned jobs = 0;                // --jobs N; 0: one per CPU the process may run on
  bool no_cache = false;            // --no-cache
  bool help = false;
  bool version = false;

  bool operator==(const Options&) const = default;
};

// Reads the command line (without the program name). False with a message on misuse.
bool parse_arguments(const std::vector<std::string>& arguments, Options& options, std::string& error);

std::string usage_text();
std::string version_text();

}  // namespace msxdump::info
