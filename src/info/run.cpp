// The run of msxdump-info: its inputs read, each image analysed, identified, extracted and
// reported, in the order and with the exit status the command line asks for.
#include "info/run.h"

#include <algorithm>
#include <future>
#include <system_error>
#include <thread>

#include "info/analysis/window_hashes.h"
#include "info/databases/database.h"
#include "info/databases/load.h"
#include "info/databases/lookup.h"
#include "info/file_io.h"
#include "info/host_files.h"
#include "info/inputs.h"
#include "report/json.h"
#include "info/output/render_json.h"
#include "info/output/render_text.h"
#include "report/run_report.h"
#include "info/system.h"

namespace msxdump::info {

namespace {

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
  const ImageModel model = image_model(report);
  tally_report(model, tally);
  outcome.output = options.json ? format_report_json(model) : format_report_text(model);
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
  std::vector<UnreadableFolder> unreadable_folders;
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

  // The name to extract to is checked before any database is read.
  if (!options.extract.empty()) {
    if (const std::string problem = new_file_problem(options.extract); !problem.empty()) {
      printer.put({}, "msxdump-info: --extract cannot write " + options.extract + ": " + problem + ".\n");
      return {kExitFailure, {}, {}};
    }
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
  CollectionTally tally;
  // An unreadable folder counts as unreadable in the count line, as a file does.
  for (const auto& folder : unreadable_folders) {
    const std::string reason = "cannot be read in full (" + folder.reason + ")";
    printer.put(options.json ? format_unreadable_json(folder.path, reason) : std::string(),
                "msxdump-info: the folder " + folder.path + " " + reason + ".\n");
    ++tally.unreadable;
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
    std::vector<LookedUp> values;
    for (const auto& value : options.images) {
      values.push_back({value, {}, {}});
      if (!look_up(loaded.database, value, values.back().entries)) {
        printer.put({}, loaded.warnings + "msxdump-info: " + value +
                            " is neither a SHA-1 (40 hex digits) nor a CRC-32 (8 hex digits).\n");
        result.status = kExitFailure;
        return result;
      }
    }
    const LookupReport lookup = lookup_report(loaded.database, loaded.notes, std::move(values));
    printer.put(options.json ? format_lookup_json(lookup) : format_lookup_text(lookup), loaded.warnings);
    return result;
  }
  result.status = options.compare ? compare_two(options, printer).status
                                  : report_images(options, database_locations, mame_folders, printer).status;
  return result;
}

}  // namespace msxdump::info
