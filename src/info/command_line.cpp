// msxdump-info's command line: what it says of itself, and the reading of its arguments.
#include "info/command_line.h"

#include <algorithm>
#include <string_view>

#include "host/option_usage.h"
#include "info/archives/archive.h"

namespace msxdump::info {

namespace {

// 1 to kMostJobs in decimal digits, nothing else.
bool read_jobs(const std::string& text, unsigned& jobs) {
  if (text.empty() || text.size() > 4) return false;
  unsigned value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value < 1 || value > kMostJobs) return false;
  jobs = value;
  return true;
}

// One option of msxdump-info: the usage text and the reading of the arguments both come
// from these rows, so that an option is its row and its use.
struct Row {
  std::string_view names[3];  // as the usage lists them; the unused ones empty
  std::string_view shown;     // what the usage shows after the names: "FILE", "HASH"; empty: nothing
  // What the option's value must be, after "--db needs "; empty: it takes none.
  std::string_view needs;
  // Takes the value (empty for an option without one) into the options; false when it
  // is not one the option takes.
  bool (*set)(Options& options, const std::string& value);
  std::string_view help;  // lines after the names, split by line feeds
};

bool file_name(const std::string& value) { return !value.empty(); }

static_assert(kMostJobs == 256, "--jobs's row names the bound");

constexpr Row kRows[] = {
    {{"--db"}, "FILE", "a file name",
     [](Options& o, const std::string& v) { return file_name(o.database = v); },
     "the openMSX software database (softwaredb.xml) to use"},
    {{"--mame"}, "DIR", "a folder name",
     [](Options& o, const std::string& v) { return file_name(o.mame = v); },
     "the folder of MAME's msx1_cart.xml and msx2_cart.xml"},
    {{"--dat"}, "FILE", "a file name",
     [](Options& o, const std::string& v) {
       if (v.empty()) return false;
       o.dats.push_back(v);
       return true;
     },
     "a DAT file (Logiqx XML or clrmamepro), may be repeated"},
    {{"--lookup"}, "HASH", "", [](Options& o, const std::string&) { return o.lookup = true; },
     "what every database says of SHA-1 or CRC-32 values"},
    {{"--extract"}, "FILE", "a file name",
     [](Options& o, const std::string& v) { return file_name(o.extract = v); },
     "write the ROM found in the image to FILE, at its true size"},
    {{"--force"}, "", "", [](Options& o, const std::string&) { return o.force = true; },
     "let --extract or --fixdat replace an existing FILE"},
    {{"--report"}, "FILE", "a file name",
     [](Options& o, const std::string& v) { return file_name(o.report = v); },
     "identify the image named by msxdump's --report FILE"},
    {{"--compare"}, "", "", [](Options& o, const std::string&) { return o.compare = true; },
     "compare two images bank by bank"},
    {{"--json"}, "", "", [](Options& o, const std::string&) { return o.json = true; },
     "print each report as one JSON document on one line"},
    {{"--brief"}, "", "", [](Options& o, const std::string&) { return o.brief = true; },
     "one line per file: verdict, title and path, split by tabs"},
    {{"--audit"}, "", "", [](Options& o, const std::string&) { return o.audit = true; },
     "for each --dat: its entries the files hold (and where), those\n"
     "they lack, and the files that are copies of one another"},
    {{"--fixdat"}, "FILE", "a file name",
     [](Options& o, const std::string& v) { return file_name(o.fixdat = v); },
     "write the entries that --audit finds missing to FILE, a DAT"},
    {{"--jobs"}, "N", "a number of files at a time, from 1 to 256",
     [](Options& o, const std::string& v) { return read_jobs(v, o.jobs); },
     "identify N files at a time (default: one per usable CPU)"},
    {{"--no-cache"}, "", "", [](Options& o, const std::string&) { return o.no_cache = true; },
     "neither read nor keep the cache of earlier runs' findings"},
    {{"-h", "--help", "/?"}, "", "", [](Options& o, const std::string&) { return o.help = true; },
     "print this help"},
    {{"--version"}, "", "", [](Options& o, const std::string&) { return o.version = true; },
     "print the version"},
};

// Where an option's help starts: the names and what follows them in the columns before it.
constexpr std::size_t kHelpColumn = 18;

const Row* find_row(std::string_view name) {
  for (const Row& row : kRows) {
    if (names_option(row.names, name)) return &row;
  }
  return nullptr;
}

}  // namespace

std::string usage_text() {
  std::string text = std::string("Usage: msxdump-info [DATABASES] [--extract FILE [--force]] [--json] [IMAGE]\n"
         "       msxdump-info [DATABASES] [--json | --brief] IMAGE_OR_FOLDER...\n"
         "       msxdump-info [DATABASES] --audit [--fixdat FILE] [--json] FOLDER...\n"
         "       msxdump-info [DATABASES] [--json] --lookup HASH...\n"
         "       msxdump-info [DATABASES] [--extract FILE [--force]] [--json]\n"
         "                    --report REPORT\n"
         "       msxdump-info [--json] --compare IMAGE_A IMAGE_B\n"
         "Reports what an MSX cartridge image holds (default IMAGE: msx_dump.rom, - for\n"
         "standard input): its size, CRC-32 and SHA-1, its 64 KiB banks and the known ROMs\n"
         "found in it, graded by every database. Several images, or folders of them, are\n"
         "reported one after another, and a last line counts them by grade.\n") +
         (archives_are_read() ? "Each file in a ZIP or 7z archive is reported as a file of its own.\n"
                              : "ZIP and 7z archives are not read by this build: unpack them first.\n");
  for (const Row& row : kRows) text += option_usage(row.names, row.shown, row.help, kHelpColumn);
  return text +
         "Exit status: 0 every report printed (--compare: identical), 1 the images differ,\n"
         "2 bad usage, an unreadable image, archive, report or named database, an image\n"
         "that is not the report's, nothing extracted, or no fixdat written.\n";
}

std::string version_text() { return std::string("msxdump-info ") + MSXDUMP_VERSION + "\n"; }

namespace {

// Each argument in turn; false with a message on one that is unknown or lacks its value.
bool read_arguments(const std::vector<std::string>& arguments, Options& options, std::string& error) {
  bool only_names = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (!only_names && argument == "/?") {
      options.help = true;  // Windows' way to ask; "./?" names a file called "?"
    } else if (only_names || argument.empty() || argument[0] != '-' || argument == "-") {
      options.images.push_back(argument);
    } else if (argument == "--") {
      only_names = true;
    } else if (const Row* row = find_row(argument); row == nullptr) {
      error = "unknown option " + argument;
      return false;
    } else if (row->needs.empty()) {
      row->set(options, {});
    } else if (i + 1 >= arguments.size() || !row->set(options, arguments[++i])) {
      error = argument + " needs " + std::string(row->needs);
      return false;
    }
  }
  return true;
}

// The options taken together: what one asks for that another rules out.
bool check_options(const Options& options, std::string& error) {
  if (options.brief && (options.json || options.audit)) {
    error = options.json ? "--brief and --json are two forms of the report: choose one"
                         : "--brief and --audit are two forms of the report: choose one";
    return false;
  }
  if ((options.brief || options.audit) && (options.lookup || options.compare)) {
    error = std::string(options.brief ? "--brief" : "--audit") + " reports images: not with --lookup or --compare";
    return false;
  }
  if (options.audit) {
    if (options.dats.empty()) error = "--audit needs at least one DAT file (--dat FILE)";
    else if (!options.extract.empty()) error = "--audit extracts nothing";
    else if (!options.report.empty()) error = "--audit takes images or folders, not a report";
    if (!error.empty()) return false;
  }
  if (options.lookup && options.compare) {
    error = "--lookup compares nothing";
    return false;
  }
  if (!options.report.empty() && (options.lookup || !options.images.empty())) {
    error = "--report names the image itself: give no image or --lookup with it";
    return false;
  }
  if (options.lookup) {
    if (options.images.empty()) error = "--lookup needs at least one SHA-1 or CRC-32";
    else if (!options.extract.empty() || options.force) error = "--lookup reads no image to extract from";
    return error.empty();
  }
  // A second read of standard input finds it used up: an empty image, or two images that
  // differ though they are one.
  if (std::count(options.images.begin(), options.images.end(), "-") > 1) {
    error = "standard input (-) can be read only once";
    return false;
  }
  if (options.compare) {
    if (options.images.size() != 2) error = "--compare takes two images";
    else if (!options.report.empty()) error = "--compare takes two images, not a report";
    else if (!options.extract.empty() || options.force) error = "--compare extracts nothing";
    else if (!options.database.empty() || !options.mame.empty() || !options.dats.empty()) {
      error = "--compare reads no database";
    }
    return error.empty();
  }
  if (options.images.size() > 1 && (!options.extract.empty() || (options.force && options.fixdat.empty()))) {
    error = "--extract and --force take one image";
  } else if (options.force && options.extract.empty() && options.fixdat.empty()) {
    error = "--force only goes with --extract or --fixdat";
  } else if (options.report.empty() && options.extract == (options.images.empty() ? kDefaultImage : options.images[0])) {
    error = "--extract would write over the image itself";
  }
  return error.empty();
}

}  // namespace

bool parse_arguments(const std::vector<std::string>& arguments, Options& options, std::string& error) {
  options = Options{};
  if (!read_arguments(arguments, options, error)) return false;
  if (!options.fixdat.empty()) options.audit = true;  // the fixdat is the audit's
  return check_options(options, error);
}

}  // namespace msxdump::info
