// The run of msxdump-info: read the image(s), analyse, identify, extract, format.
#include "info/run.h"

#include "crypto/crc32.h"
#include "info/database.h"
#include "info/file_io.h"
#include "info/report.h"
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

std::string joined(const std::vector<std::string>& items) {
  std::string text;
  for (const auto& item : items) text += (text.empty() ? "" : ", ") + item;
  return text;
}

DatabaseStatus open_database(const Options& options, const std::vector<std::string>& locations,
                             SoftwareDatabase& database) {
  DatabaseStatus status;
  std::string error;
  if (!options.database.empty()) {
    status.loaded = load_software_database(options.database, database, error) == DatabaseLoad::loaded;
    status.path = options.database;
  } else {
    // A file that is not there is passed over; one that is there but broken is said so.
    for (const auto& location : locations) {
      const DatabaseLoad load = load_software_database(location, database, error);
      status.loaded = load == DatabaseLoad::loaded;
      status.path = location;
      if (load != DatabaseLoad::missing) break;
      error.clear();
    }
    if (!status.loaded && error.empty()) {
      error = "No software database found (looked for " + joined(locations) +
              "); give one with --db FILE to identify the image.";
    }
  }
  if (status.loaded) {
    status.dumps = static_cast<std::uint32_t>(database.roms.size());
  } else {
    status.message = error;
  }
  return status;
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
  if (!report.database.loaded) {
    extract.message = "the image cannot be identified without the software database.";
    return;
  }
  if (report.matches.empty()) {
    extract.message = "no known ROM was found in the image.";
    return;
  }
  extract.match = &report.matches.front();
  const std::uint32_t offset = extract.match->offsets.front();
  std::string reason;
  extract.written = write_new_file(options.extract, image.data() + offset, extract.match->size,
                                   options.force, reason);
  if (!extract.written) {
    extract.message = options.extract + " " + reason +
                      (reason == "already exists" ? " (--force replaces it)." : ".");
  }
}

RunResult report_image(const Options& options, const std::vector<std::string>& locations) {
  RunResult result;
  ImageReport report;
  std::vector<std::uint8_t> image;
  const std::string path = options.images.empty() ? kDefaultImage : options.images.front();
  if (!load_image(path, image, report.image, result.errors)) {
    result.status = kExitFailure;
    return result;
  }
  report.banks = analyse_banks(image);
  report.distinct_size = distinct_data_size(image, report.banks);

  SoftwareDatabase database;
  report.database = open_database(options, locations, database);
  if (report.database.loaded) {
    std::vector<Window> windows;
    if (!hash_windows(image, windows)) {
      result.errors = "msxdump-info: SHA-1 is not available from the hash library.\n";
      result.status = kExitFailure;
      return result;
    }
    report.windows_searched = static_cast<std::uint32_t>(windows.size());
    report.matches = identify(windows, database);
  }
  if (!options.extract.empty()) {
    extract_match(options, image, report);
    if (!report.extract.written) {
      result.status = kExitFailure;
      // The text report says so itself; a JSON document on standard output is for scripts.
      if (options.json) result.errors = "msxdump-info: not extracted: " + report.extract.message + "\n";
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
  return "Usage: msxdump-info [--db FILE] [--extract FILE [--force]] [--json] [IMAGE]\n"
         "       msxdump-info [--json] IMAGE_A IMAGE_B\n"
         "Reports what an MSX cartridge image holds (default IMAGE: msx_dump.rom): its size,\n"
         "CRC-32 and SHA-1, its 64 KiB banks, and the known ROMs that openMSX's software\n"
         "database finds in it. With two images, compares them bank by bank.\n"
         "  --db FILE       the software database (softwaredb.xml) to use\n"
         "  --extract FILE  write the ROM found in the image to FILE, at its true size\n"
         "  --force         let --extract replace an existing FILE\n"
         "  --json          print the report as one JSON document\n"
         "  -h, --help, /?  print this text\n"
         "Exit status: 0 report printed (two images: identical), 1 the images differ,\n"
         "2 bad usage, an unreadable image, or nothing extracted.\n";
}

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
    } else if (argument == "--help" || argument == "-h") {
      options.help = true;
    } else if (argument == "--json") {
      options.json = true;
    } else if (argument == "--force") {
      options.force = true;
    } else if (argument == "--db" || argument == "--extract") {
      if (!has_value || arguments[i + 1].empty()) {
        error = argument + " needs a file name";
        return false;
      }
      (argument == "--db" ? options.database : options.extract) = arguments[++i];
    } else {
      error = "unknown option " + argument;
      return false;
    }
  }
  if (options.images.size() > 2) {
    error = "at most two images can be given";
  } else if (options.images.size() == 2 && (!options.extract.empty() || options.force)) {
    error = "--extract and --force take one image, not two";
  } else if (options.force && options.extract.empty()) {
    error = "--force only goes with --extract";
  } else if (options.extract == (options.images.empty() ? kDefaultImage : options.images[0])) {
    error = "--extract would write over the image itself";
  }
  return error.empty();
}

RunResult run_info(const Options& options, const std::vector<std::string>& database_locations) {
  if (options.help) return {kExitReport, usage_text(), {}};
  if (options.images.size() == 2) return compare_two(options);
  return report_image(options, database_locations);
}

}  // namespace msxdump::info
