// The run of msxdump-info: read the image(s), analyse, identify, extract, format.
#include "info/run.h"

#include <algorithm>

#include "crypto/crc32.h"
#include "info/database.h"
#include "info/databases.h"
#include "info/lookup.h"
#include "info/file_io.h"
#include "info/report.h"
#include "info/run_report_file.h"
#include "info/system.h"

namespace msxdump::info {

namespace {

// Far above any MSX cartridge (the largest are a few MiB), and well inside 32-bit sizes.
constexpr std::uint32_t kMaxImageSize = 64u * 1024 * 1024;

bool load_image(const std::string& path, std::vector<std::uint8_t>& bytes, ImageSummary& summary,
                std::string& error) {
  std::string reason;
  if (!read_whole_file(path, kMaxImageSize, bytes, reason)) {
    error = "msxdump-info: the image " + path + " " + reason + ".\n";
    return false;
  }
  summary.path = path;
  summary.size = static_cast<std::uint32_t>(bytes.size());
  summary.crc32 = crc32_compute(bytes.data(), summary.size);
  if (!sha1_compute(bytes.data(), summary.size, summary.sha1)) {
    error = "msxdump-info: SHA-1 is not available from the hash library.\n";
    return false;
  }
  return true;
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
  if (!parse_run_report(text, run_report, reason)) {
    error = "msxdump-info: the report " + report_path + " " + reason + ".\n";
    return false;
  }
  if (!run_report.image_path) {
    error = "msxdump-info: the report " + report_path + " names no image: the run kept none (" +
            run_report.exit_meaning + ").\n";
    return false;
  }
  image_path = image_path_beside(report_path, *run_report.image_path);
  return true;
}

// The image must be the one the run read: a later dump saved under the same name is not.
bool image_matches_report(const std::string& report_path, const RunReportFile& run_report,
                          const ImageSummary& image, std::string& error) {
  const std::string sha1 = sha1_to_hex(image.sha1);
  if (run_report.image_sha1 ? *run_report.image_sha1 == sha1
                            : run_report.image_crc32 == image.crc32 && run_report.image_size == image.size) {
    return true;
  }
  error = "msxdump-info: the image " + image.path + " is not the one the report " + report_path +
          " describes: its " + (run_report.image_sha1 ? "SHA-1 is " + sha1 + ", the report's " + *run_report.image_sha1
                                                      : "CRC-32 or size differs from the report's") + ".\n";
  return false;
}

DatabaseChoice choice_of(const Options& options) { return {options.database, options.mame, options.dats}; }

RunResult report_image(const Options& options, const std::vector<std::string>& locations,
                       const std::vector<std::string>& mame_folders) {
  RunResult result;
  ImageReport report;
  std::vector<std::uint8_t> image;
  std::string path = options.images.empty() ? kDefaultImage : options.images.front();
  RunReportFile run_report;
  if (!options.report.empty() && !read_run_report(options.report, run_report, path, result.errors)) {
    result.status = kExitFailure;
    return result;
  }
  if (!load_image(path, image, report.image, result.errors) ||
      (!options.report.empty() && !image_matches_report(options.report, run_report, report.image, result.errors))) {
    result.status = kExitFailure;
    return result;
  }
  if (!options.report.empty()) {
    report.run_report_json = run_report.compact;
    // The meaning comes from a file: no control character of it reaches the terminal.
    std::string meaning = run_report.exit_meaning;
    for (char& c : meaning) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    report.run_report_line = options.report + ": exit " + std::to_string(run_report.exit_status) + ", " + meaning;
  }
  report.banks = analyse_banks(image);
  report.distinct_size = distinct_data_size(image, report.banks);

  LoadedDatabases loaded;
  std::string error;
  if (!load_databases(choice_of(options), locations, mame_folders, loaded, error)) {
    result.errors = "msxdump-info: " + error + "\n";
    result.status = kExitFailure;
    return result;
  }
  result.errors = loaded.warnings;
  report.database = &loaded.database;
  report.database_notes = loaded.notes;
  if (!loaded.database.sources.empty()) {
    std::vector<Window> windows;
    if (!hash_windows(image, windows, window_sizes(loaded.database))) {
      result.errors += "msxdump-info: SHA-1 is not available from the hash library.\n";
      result.status = kExitFailure;
      return result;
    }
    report.windows_searched = static_cast<std::uint32_t>(windows.size());
    report.matches = identify(image, windows, loaded.database);
  }
  if (report.matches.empty() && report.distinct_size != 0) {
    report.guess = guess_image_mapper(image, report.banks, report.distinct_size);
  }
  if (!options.extract.empty()) {
    extract_match(options, image, report);
    if (!report.extract.written) {
      result.status = kExitFailure;
      // The text report says so itself; a JSON document on standard output is for scripts.
      if (options.json) result.errors += "msxdump-info: not extracted: " + report.extract.message + "\n";
    }
  }
  result.output = options.json ? format_report_json(report) : format_report_text(report);
  return result;
}

RunResult compare_two(const Options& options) {
  RunResult result;
  ComparisonReport report;
  std::vector<std::uint8_t> first, second;
  if (!load_image(options.images[0], first, report.first, result.errors) ||
      !load_image(options.images[1], second, report.second, result.errors)) {
    result.status = kExitFailure;
    return result;
  }
  report.comparison = compare_images(first, second);
  result.status = report.comparison.identical ? kExitReport : kExitDiffer;
  result.output = options.json ? format_comparison_json(report) : format_comparison_text(report);
  return result;
}

}  // namespace

std::string usage_text() {
  return "Usage: msxdump-info [DATABASES] [--extract FILE [--force]] [--json] [IMAGE]\n"
         "       msxdump-info [DATABASES] [--json] --lookup HASH...\n"
         "       msxdump-info [DATABASES] [--extract FILE [--force]] [--json] --report REPORT\n"
         "       msxdump-info [--json] IMAGE_A IMAGE_B\n"
         "Reports what an MSX cartridge image holds (default IMAGE: msx_dump.rom, - for\n"
         "standard input): its size, CRC-32 and SHA-1, its 64 KiB banks, and the known ROMs\n"
         "found in it, graded by every database. With two images, compares them bank by bank.\n"
         "  --db FILE       the openMSX software database (softwaredb.xml) to use\n"
         "  --mame DIR      the folder of MAME's msx1_cart.xml and msx2_cart.xml\n"
         "  --dat FILE      a DAT file (Logiqx XML or clrmamepro), may be repeated\n"
         "  --lookup HASH   what every database says of SHA-1 or CRC-32 values\n"
         "  --extract FILE  write the ROM found in the image to FILE, at its true size\n"
         "  --force         let --extract replace an existing FILE\n"
         "  --report FILE   identify the image named by msxdump's --report FILE\n"
         "  --json          print the report as one JSON document\n"
         "  -h, --help, /?  print this help;  --version  print the version\n"
         "Exit status: 0 report printed (two images: identical), 1 the images differ,\n"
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
  if (!options.report.empty() && (options.lookup || !options.images.empty())) {
    error = "--report names the image itself: give no image or --lookup with it";
    return false;
  }
  if (options.lookup) {
    if (options.images.empty()) error = "--lookup needs at least one SHA-1 or CRC-32";
    else if (!options.extract.empty() || options.force) error = "--lookup reads no image to extract from";
    return error.empty();
  }
  if (options.images.size() > 2) {
    error = "at most two images can be given";
  } else if (options.images.size() == 2 && (!options.extract.empty() || options.force)) {
    error = "--extract and --force take one image, not two";
  } else if (options.force && options.extract.empty()) {
    error = "--force only goes with --extract";
  } else if (options.report.empty() && options.extract == (options.images.empty() ? kDefaultImage : options.images[0])) {
    error = "--extract would write over the image itself";
  }
  return error.empty();
}

RunResult run_info(const Options& options, const std::vector<std::string>& database_locations,
                   const std::vector<std::string>& mame_folders) {
  if (options.help) return {kExitReport, usage_text(), {}};
  if (options.version) return {kExitReport, version_text(), {}};
  if (options.lookup) {
    LoadedDatabases loaded;
    std::string error;
    if (!load_databases(choice_of(options), database_locations, mame_folders, loaded, error)) {
      return {kExitFailure, {}, "msxdump-info: " + error + "\n"};
    }
    return run_lookup(options.images, loaded, options.json);
  }
  if (options.images.size() == 2) return compare_two(options);
  return report_image(options, database_locations, mame_folders);
}

}  // namespace msxdump::info
