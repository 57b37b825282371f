// The run of msxdump-info: read the image(s), analyse, identify, extract, format.
#include "info/run.h"

#include <algorithm>
#include <future>
#include <optional>
#include <system_error>
#include <thread>

#include "crypto/crc32.h"
#include "info/database.h"
#include "info/databases.h"
#include "info/lookup.h"
#include "info/file_io.h"
#include "info/host_files.h"
#include "report/json.h"
#include "info/report.h"
#include "info/report_entries.h"
#include "report/run_report.h"
#include "info/system.h"
#include "info/window_hashes.h"

namespace msxdump::info {

namespace {

// Far above any MSX cartridge (the largest are a few MiB), and well inside 32-bit sizes.
constexpr std::uint32_t kMaxImageSize = 64u * 1024 * 1024;

// Every MSX ROM is a whole number of 8 KiB blocks; a file that is not was cut short or
// grown by something else than a dump.
constexpr std::uint32_t kRomGrain = 8 * 1024;

// Reads an image; reason says why it could not be ("cannot be opened (no such file)").
bool load_image(const std::string& path, std::vector<std::uint8_t>& bytes, ImageSummary& summary,
                std::string& reason) {
  if (!read_whole_file(path, kMaxImageSize, bytes, reason)) return false;
  summary.path = path;
  summary.size = static_cast<std::uint32_t>(bytes.size());
  summary.crc32 = crc32_compute(bytes.data(), summary.size);
  if (!sha1_compute(bytes.data(), summary.size, summary.sha1)) {
    reason = "cannot be hashed: SHA-1 is not available from the hash library";
    return false;
  }
  return true;
}

std::string image_error(const std::string& path, const std::string& reason) {
  return "msxdump-info: the image " + path + " " + reason + ".\n";
}

std::vector<std::string> image_warnings(const ImageSummary& image) {
  if (image.size % kRomGrain == 0) return {};
  return {size_text(image.size) + " is not a whole number of 8 KiB blocks, as every MSX ROM is: " +
          "the file looks cut off (msxdump saves 2 MiB)"};
}
void extract_match(const Options& options, std::span<const std::uint8_t> image, ImageReport& report) {
  ExtractStatus& extract = report.extract;
  extract.requested = true;
  extract.path = options.extract;
  // Names alone do not tell: ./msx_dump.rom, a link or a second hard link is the image too.
  if (same_existing_file(report.image.path, options.extract)) {
    extract.message = options.extract + " is the image itself, which is never replaced.";
    return;
  }
  if (report.database == nullptr || report.database->sources.empty()) {
    extract.message = "the image cannot be identified without a database.";
    return;
  }
  if (report.matches.empty()) {
    extract.message = "no known ROM was found in the image.";
    return;
  }
  extract.match = match_to_extract(report.matches);
  const std::vector<std::uint8_t> rom = extracted_bytes(image, *extract.match);
  std::string reason;
  extract.written = write_new_file(options.extract, rom.data(), static_cast<std::uint32_t>(rom.size()),
                                   options.force, reason);
  if (!extract.written) {
    extract.message = options.extract + " " + reason +
                      (reason == "already exists" ? " (--force replaces it)." : ".");
  }
}

// A report is small (a few KiB); a file far larger is not one.
constexpr std::uint32_t kMaxReportSize = 1024 * 1024;

// msxdump's report as read: the document, and its compact copy to print beside the
// identification.
struct RunReportFile {
  report::RunReport document;
  std::string compact;
};

// Reads msxdump's report and finds the image it names.
bool read_run_report(const std::string& report_path, RunReportFile& run_report, std::string& image_path,
                     std::string& error) {
  std::vector<std::uint8_t> bytes;
  std::string reason;
  if (!read_whole_file(report_path, kMaxReportSize, bytes, reason)) {
    error = "msxdump-info: the report " + report_path + " " + reason + ".\n";
    return false;
  }
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!report::parse_run_report(text, run_report.document, reason, &run_report.compact)) {
    error = "msxdump-info: the report " + report_path + " " + reason + ".\n";
    return false;
  }
  const std::optional<report::Image>& image = run_report.document.image;
  if (!image || !image->path) {
    error = "msxdump-info: the report " + report_path + " names no image: the run kept none (" +
            run_report.document.exit.meaning + ").\n";
    return false;
  }
  image_path = report::image_path_beside(report_path, *image->path);
  return true;
}

// The image must be the one the run read: a later dump saved under the same name is not.
bool image_matches_report(const std::string& report_path, const RunReportFile& run_report,
                          const ImageSummary& image, std::string& error) {
  const std::string sha1 = sha1_to_hex(image.sha1);
  const report::Image& named = *run_report.document.image;  // read_run_report found it
  if (named.sha1 ? *named.sha1 == sha1 : named.crc32 == image.crc32 && named.size == image.size) return true;
  error = "msxdump-info: the image " + image.path + " is not the one the report " + report_path +
          " describes: its " + (named.sha1 ? "SHA-1 is " + sha1 + ", the report's " + *named.sha1
                                           : "CRC-32 or size differs from the report's") + ".\n";
  return false;
}

DatabaseChoice choice_of(const Options& options) { return {options.database, options.mame, options.dats}; }

// Hands out the run's output: gathered in the result, or passed on as it comes. Text
// for a person is made safe for a terminal here, in one place, whatever it quotes.
class Printer {
 public:
  Printer(const RunOutput& emit, bool text, RunResult& result) : emit_(emit), text_(text), result_(result) {}

  bool put(const std::string& output, const std::string& errors) {
    const std::string shown = text_ ? terminal_text(output) : output;
    const std::string errors_shown = terminal_text(errors);
    if (!emit_) {
      result_.output += shown;
      result_.errors += errors_shown;
      return true;
    }
    if (written_ && (!shown.empty() || !errors_shown.empty())) written_ = emit_(shown, errors_shown);
    return written_;
  }

 private:
  const RunOutput& emit_;
  bool text_;
  RunResult& result_;
  bool written_ = true;
};

// The files a run reads, in order: each file named, and every file in each folder named
// and in the folders below it, by path. unreadable_folders: those not listed in full.
void expand_inputs(const std::vector<std::string>& arguments, std::vector<std::string>& files,
                   std::vector<std::string>& unreadable_folders, bool& folder_given) {
  folder_given = false;
  for (const auto& argument : arguments) {
    if (argument == "-" || !is_host_folder(argument)) {
      files.push_back(argument);
      continue;
    }
    folder_given = true;
    std::vector<std::string> pending{argument}, found;
    while (!pending.empty()) {
      const std::string folder = pending.back();
      pending.pop_back();
      std::vector<std::string> inner;
      if (!list_host_folder(folder, found, inner)) unreadable_folders.push_back(folder);
      pending.insert(pending.end(), inner.begin(), inner.end());
    }
    std::sort(found.begin(), found.end());
    files.insert(files.end(), found.begin(), found.end());
  }
}

struct ImageOutcome {
  bool read = false;
  std::string output;
  std::string errors;
  bool extract_failed = false;
  CollectionTally tally;  // this image alone
};

// Everything about one image, with the databases already loaded.
// sizes are the window sizes the databases call for (window_sizes); crc32s, when every
// dump the databases know has a CRC-32, lets windows go without a SHA-1.
ImageOutcome identify_image(const Options& options, const std::string& path, const LoadedDatabases& loaded,
                            const std::vector<std::uint32_t>& sizes, const std::vector<std::uint32_t>* crc32s,
                            bool in_collection,
                            const RunReportFile* run_report) {
  ImageOutcome outcome;
  CollectionTally& tally = outcome.tally;
  ImageReport report;
  std::vector<std::uint8_t> image;
  std::string reason;
  if (!load_image(path, image, report.image, reason)) {
    outcome.errors = image_error(path, reason);
    if (options.json && in_collection) outcome.output = format_unreadable_json(path, reason);
    ++tally.files;
    ++tally.unreadable;
    return outcome;
  }
  if (run_report != nullptr && !image_matches_report(options.report, *run_report, report.image, outcome.errors)) {
    return outcome;
  }
  outcome.read = true;
  report.warnings = image_warnings(report.image);
  report.list_databases = !in_collection;
  if (run_report != nullptr) {
    report.run_report_json = run_report->compact;
    // The meaning comes from a file: no control character of it reaches the terminal.
    std::string meaning = run_report->document.exit.meaning;
    for (char& c : meaning) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    report.run_report_line = options.report + ": exit " + std::to_string(run_report->document.exit.status) + ", " + meaning;
  }
  report.banks = analyse_banks(image);
  report.distinct_size = distinct_data_size(image, report.banks);
  report.database = &loaded.database;
  report.database_notes = loaded.notes;
  if (!loaded.database.sources.empty()) {
    std::vector<Window> windows = candidate_windows(report.image.size, sizes);
    report.windows_searched = static_cast<std::uint32_t>(windows.size());
    if (!hash_window_list(image, windows, crc32s)) {
      outcome.errors = "msxdump-info: SHA-1 is not available from the hash library.\n";
      outcome.read = false;
      return outcome;
    }
    report.matches = identify(image, windows, loaded.database);
  }
  if (report.matches.empty() && report.distinct_size != 0) {
    report.guess = guess_image_mapper(image, report.banks, report.distinct_size);
  }
  if (!options.extract.empty()) {
    extract_match(options, image, report);
    if (!report.extract.written) {
      outcome.extract_failed = true;
      // The text report says so itself; a JSON document on standard output is for scripts.
      if (options.json) outcome.errors += "msxdump-info: not extracted: " + report.extract.message + "\n";
    }
  }
  tally_report(report, tally);
  outcome.output = options.json ? format_report_json(report) : format_report_text(report);
  return outcome;
}

// Enough to keep two cores busy; more would hold more images in memory for little gain.
constexpr std::size_t kMostThreads = 2;

void add_tally(CollectionTally& into, const CollectionTally& one) {
  into.files += one.files;
  into.good += one.good;
  into.alternative += one.alternative;
  into.modified += one.modified;
  into.bad += one.bad;
  into.unknown += one.unknown;
  into.unreadable += one.unreadable;
}

RunResult report_images(const Options& options, const std::vector<std::string>& locations,
                        const std::vector<std::string>& mame_folders, Printer& printer) {
  RunResult result;
  RunReportFile run_report;
  std::vector<std::string> files;
  std::vector<std::string> unreadable_folders;
  bool folder_given = false;
  std::string error;
  if (!options.report.empty()) {
    std::string path;
    if (!read_run_report(options.report, run_report, path, error)) {
      printer.put({}, error);
      return {kExitFailure, {}, {}};
    }
    files.push_back(path);
  } else {
    expand_inputs(options.images.empty() ? std::vector<std::string>{kDefaultImage} : options.images, files,
                  unreadable_folders, folder_given);
  }
  const bool collection = folder_given || files.size() > 1;
  if (collection && !options.extract.empty()) {
    printer.put({}, "msxdump-info: --extract takes one image, not a collection of " +
                        std::to_string(files.size()) + " files.\n");
    return {kExitFailure, {}, {}};
  }

  LoadedDatabases loaded;
  if (!load_databases(choice_of(options), locations, mame_folders, loaded, error)) {
    printer.put({}, "msxdump-info: " + error + "\n");
    return {kExitFailure, {}, {}};
  }
  if (!printer.put(collection && !options.json ? databases_text(loaded.database, loaded.notes) : std::string(),
                   loaded.warnings)) {
    return {kExitFailure, {}, {}};
  }
  for (const auto& folder : unreadable_folders) {
    printer.put({}, "msxdump-info: the folder " + folder + " cannot be read in full.\n");
    result.status = kExitFailure;
  }
  std::vector<std::uint32_t> crc32s;
  const bool by_crc32 = database_crc32s(loaded.database, crc32s);
  const std::vector<std::uint32_t> sizes = window_sizes(loaded.database);
  const auto identify_file = [&](std::size_t i) {
    return identify_image(options, files[i], loaded, sizes, by_crc32 ? &crc32s : nullptr, collection,
                          options.report.empty() ? nullptr : &run_report);
  };
  // The files of a collection are identified a few at a time, one on each core, and
  // reported in their order. The databases are only read meanwhile.
  const std::size_t at_once = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, kMostThreads);
  CollectionTally tally;
  for (std::size_t first = 0; first < files.size(); first += at_once) {
    const std::size_t end = std::min(files.size(), first + at_once);
    std::vector<std::future<ImageOutcome>> others;
    for (std::size_t i = first + 1; i < end; ++i) {
      try {
        others.push_back(std::async(std::launch::async, identify_file, i));
      } catch (const std::system_error&) {
        others.push_back(std::async(std::launch::deferred, identify_file, i));  // no thread to be had
      }
    }
    for (std::size_t i = first; i < end; ++i) {
      const ImageOutcome outcome = i == first ? identify_file(i) : others[i - first - 1].get();
      add_tally(tally, outcome.tally);
      if (!outcome.read || outcome.extract_failed) result.status = kExitFailure;
      const std::string gap = collection && !options.json && outcome.read ? "\n" : "";
      if (!printer.put(gap + outcome.output, outcome.errors)) {
        for (auto& other : others) {
          if (other.valid()) other.wait();
        }
        return {kExitFailure, {}, {}};
      }
    }
  }
  if (collection) {
    if (files.empty()) printer.put({}, "msxdump-info: no file was found to identify.\n");
    if (files.empty()) result.status = kExitFailure;
    if (!printer.put(options.json ? format_tally_json(tally) : "\n" + format_tally_text(tally), {})) {
      return {kExitFailure, {}, {}};
    }
  }
  return result;
}

RunResult compare_two(const Options& options, Printer& printer) {
  ComparisonReport report;
  std::vector<std::uint8_t> first, second;
  std::string reason;
  if (!load_image(options.images[0], first, report.first, reason)) {
    printer.put({}, image_error(options.images[0], reason));
    return {kExitFailure, {}, {}};
  }
  if (!load_image(options.images[1], second, report.second, reason)) {
    printer.put({}, image_error(options.images[1], reason));
    return {kExitFailure, {}, {}};
  }
  report.comparison = compare_images(first, second);
  printer.put(options.json ? format_comparison_json(report) : format_comparison_text(report), {});
  return {report.comparison.identical ? kExitReport : kExitDiffer, {}, {}};
}

}  // namespace

std::string usage_text() {
  return "Usage: msxdump-info [DATABASES] [--extract FILE [--force]] [--json] [IMAGE]\n"
         "       msxdump-info [DATABASES] [--json] IMAGE_OR_FOLDER...\n"
         "       msxdump-info [DATABASES] [--json] --lookup HASH...\n"
         "       msxdump-info [DATABASES] [--extract FILE [--force]] [--json] --report REPORT\n"
         "       msxdump-info [--json] --compare IMAGE_A IMAGE_B\n"
         "Reports what an MSX cartridge image holds (default IMAGE: msx_dump.rom, - for\n"
         "standard input): its size, CRC-32 and SHA-1, its 64 KiB banks, and the known ROMs\n"
         "found in it, graded by every database. Several images, or folders of them, are\n"
         "reported one after another, and a last line counts them by grade.\n"
         "  --db FILE       the openMSX software database (softwaredb.xml) to use\n"
         "  --mame DIR      the folder of MAME's msx1_cart.xml and msx2_cart.xml\n"
         "  --dat FILE      a DAT file (Logiqx XML or clrmamepro), may be repeated\n"
         "  --lookup HASH   what every database says of SHA-1 or CRC-32 values\n"
         "  --extract FILE  write the ROM found in the image to FILE, at its true size\n"
         "  --force         let --extract replace an existing FILE\n"
         "  --report FILE   identify the image named by msxdump's --report FILE\n"
         "  --compare       compare two images bank by bank\n"
         "  --json          print each report as one JSON document on one line\n"
         "  -h, --help, /?  print this help;  --version  print the version\n"
         "Exit status: 0 every report printed (--compare: identical), 1 the images differ,\n"
         "2 bad usage, an unreadable image, report or named database, an image that is not\n"
         "the report's, or nothing extracted.\n";
}

std::string version_text() { return std::string("msxdump-info ") + MSXDUMP_VERSION + "\n"; }

bool parse_arguments(const std::vector<std::string>& arguments, Options& options, std::string& error) {
  options = Options{};
  bool only_names = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    const bool has_value = i + 1 < arguments.size();
    if (!only_names && argument == "/?") {
      options.help = true;  // Windows' way to ask; "./?" names a file called "?"
    } else if (only_names || argument.empty() || argument[0] != '-' || argument == "-") {
      options.images.push_back(argument);
    } else if (argument == "--") {
      only_names = true;
    } else if (argument == "--help" || argument == "-h" || argument == "/?") {
      options.help = true;
    } else if (argument == "--version") {
      options.version = true;
    } else if (argument == "--lookup") {
      options.lookup = true;
    } else if (argument == "--json") {
      options.json = true;
    } else if (argument == "--force") {
      options.force = true;
    } else if (argument == "--compare") {
      options.compare = true;
    } else if (argument == "--db" || argument == "--extract" || argument == "--mame" || argument == "--dat" ||
               argument == "--report") {
      if (!has_value || arguments[i + 1].empty()) {
        error = argument + (argument == "--mame" ? " needs a folder name" : " needs a file name");
        return false;
      }
      const std::string& value = arguments[++i];
      if (argument == "--db") options.database = value;
      if (argument == "--extract") options.extract = value;
      if (argument == "--mame") options.mame = value;
      if (argument == "--dat") options.dats.push_back(value);
      if (argument == "--report") options.report = value;
    } else {
      error = "unknown option " + argument;
      return false;
    }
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
  if (options.compare) {
    if (options.images.size() != 2) error = "--compare takes two images";
    else if (!options.report.empty()) error = "--compare takes two images, not a report";
    else if (!options.extract.empty() || options.force) error = "--compare extracts nothing";
    else if (!options.database.empty() || !options.mame.empty() || !options.dats.empty()) {
      error = "--compare reads no database";
    }
    return error.empty();
  }
  if (options.images.size() > 1 && (!options.extract.empty() || options.force)) {
    error = "--extract and --force take one image";
  } else if (options.force && options.extract.empty()) {
    error = "--force only goes with --extract";
  } else if (options.report.empty() && options.extract == (options.images.empty() ? kDefaultImage : options.images[0])) {
    error = "--extract would write over the image itself";
  }
  return error.empty();
}

RunResult run_info(const Options& options, const std::vector<std::string>& database_locations,
                   const std::vector<std::string>& mame_folders, const RunOutput& emit) {
  RunResult result;
  Printer printer(emit, !options.json, result);
  if (options.help || options.version) {
    printer.put(options.help ? usage_text() : version_text(), {});
    return result;
  }
  if (options.lookup) {
    LoadedDatabases loaded;
    std::string error;
    if (!load_databases(choice_of(options), database_locations, mame_folders, loaded, error)) {
      printer.put({}, "msxdump-info: " + error + "\n");
      result.status = kExitFailure;
      return result;
    }
    const RunResult lookup = run_lookup(options.images, loaded, options.json);
    printer.put(lookup.output, lookup.errors);
    result.status = lookup.status;
    return result;
  }
  result.status = options.compare ? compare_two(options, printer).status
                                  : report_images(options, database_locations, mame_folders, printer).status;
  return result;
}

}  // namespace msxdump::info
