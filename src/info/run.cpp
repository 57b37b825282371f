// The run of msxdump-info: its inputs read, each image analysed, identified, extracted and
// reported, in the order and with the exit status the command line asks for.
#include "info/run.h"

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "info/analysis/window_hashes.h"
#include "info/cache.h"
#include "info/cache_files.h"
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
// sizes are the window sizes the databases call for (window_sizes); search says which
// windows some database could name (window_search).
ImageOutcome identify_image(const Options& options, const std::string& path, const LoadedDatabases& loaded,
                            const std::vector<std::uint32_t>& sizes, const WindowSearch& search,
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
    if (!search_windows(image, windows, search, &report.image.sha1)) {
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

// The number of files identified at a time: one per CPU unless --jobs says otherwise.
std::size_t jobs_of(const Options& options) {
  if (options.jobs != 0) return options.jobs;
  return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, kMostJobs);
}

// Files identified on several threads and handed back in their order. Each worker takes
// the next file not yet taken; the caller takes the outcomes in order as they finish, so
// the output is the one a single thread gives. Workers keep at most kAhead outcomes per
// worker ahead of the caller, which bounds the memory a slow output (a pipe read slowly)
// can hold: an outcome is its report's text, a few KiB, while one file that takes long
// (an unknown dump of 2 MiB of distinct data costs some twenty files of the usual kind)
// must not leave the other workers idle.
class WorkQueue {
 public:
  WorkQueue(std::size_t count, std::size_t jobs, std::function<ImageOutcome(std::size_t)> work)
      : work_(std::move(work)), done_(count), ahead_(std::max<std::size_t>(jobs * kAhead, 256)) {
    for (std::size_t i = 0; i < std::min(jobs, count); ++i) {
      try {
        threads_.emplace_back([this] { serve(); });
      } catch (const std::system_error&) {
        break;  // no thread to be had: those started, or the caller alone, do the work
      }
    }
  }
  ~WorkQueue() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    for (auto& thread : threads_) thread.join();
  }
  WorkQueue(const WorkQueue&) = delete;
  WorkQueue& operator=(const WorkQueue&) = delete;

  // The outcome of file i, the files before it having been taken already.
  ImageOutcome take(std::size_t i) {
    std::unique_lock lock(mutex_);
    taken_ = i;
    changed_.notify_all();
    if (threads_.empty()) {
      lock.unlock();
      return work_(i);
    }
    changed_.wait(lock, [&] { return done_[i].has_value(); });
    ImageOutcome outcome = std::move(*done_[i]);
    done_[i].reset();
    return outcome;
  }

 private:
  void serve() {
    std::unique_lock lock(mutex_);
    while (true) {
      changed_.wait(lock, [&] { return stop_ || next_ >= done_.size() || next_ < taken_ + ahead_; });
      if (stop_ || next_ >= done_.size()) return;
      const std::size_t i = next_++;
      lock.unlock();
      ImageOutcome outcome = work_(i);
      lock.lock();
      done_[i] = std::move(outcome);
      changed_.notify_all();
    }
  }

  static constexpr std::size_t kAhead = 32;
  std::function<ImageOutcome(std::size_t)> work_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::optional<ImageOutcome>> done_;
  std::size_t ahead_;
  std::size_t next_ = 0;   // the next file no worker has taken
  std::size_t taken_ = 0;  // the file the caller waits for
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

// Everything besides a file that its report depends on: the program, the form of the
// report, and each database by its path and identity (a database edited or replaced is
// a new context). Empty when a database's identity cannot be had: nothing is cached then.
std::string cache_context(const Options& options, bool collection, const LoadedDatabases& loaded) {
  std::string context = std::string("msxdump-info ") + MSXDUMP_VERSION + (options.json ? " json" : " text") +
                        (collection ? " collection\n" : " one\n");
  for (const auto& source : loaded.database.sources) {
    FileIdentity identity;
    if (!file_identity_of(source.path, identity)) return {};
    context += std::to_string(static_cast<int>(source.kind)) + " " + source.path + " " + source.name + " " +
               std::to_string(source.dumps) + " " + std::to_string(identity.device) + " " +
               std::to_string(identity.inode) + " " + std::to_string(identity.size) + " " +
               std::to_string(identity.modified_ns) + " " + std::to_string(identity.changed_ns) + "\n";
  }
  for (const auto& note : loaded.notes) context += note + "\n";
  context += std::to_string(loaded.database.roms.size()) + " " + std::to_string(loaded.database.skipped) + "\n";
  return context;
}

// The store of earlier findings, when this run may use one: not for --extract or
// --report, whose runs do more than report, nor with --no-cache.
class RunCache {
 public:
  RunCache(const Options& options, bool collection, const LoadedDatabases& loaded, Printer& printer) {
    if (options.no_cache || !options.extract.empty() || !options.report.empty()) return;
    const std::string context = cache_context(options, collection, loaded);
    if (context.empty()) return;
    std::string reason;
    folder_ = cache_folder(reason);
    if (folder_.empty()) {
      printer.put({}, "msxdump-info: the cache of earlier findings is not used: " + reason + ".\n");
      return;
    }
    cache_.emplace(context);
    std::string bytes;
    if (read_cache_file(folder_, kCacheFileName, kMostStore, bytes)) cache_->load(bytes);
  }

  // The report of the file at path from an earlier run, or a new one kept for the next.
  ImageOutcome outcome(const std::string& path, const std::function<ImageOutcome()>& identify) const {
    FileIdentity before;
    if (!cache_ || path == "-" || !file_identity_of(path, before)) return identify();
    if (auto found = cache_->find(path, before)) return {true, std::move(found->output), {}, false, found->tally};
    const std::int64_t started = now_ns();
    ImageOutcome outcome = identify();
    FileIdentity after;
    if (outcome.read && outcome.errors.empty() && !outcome.extract_failed && file_identity_of(path, after) &&
        may_keep(before, after, started)) {
      cache_->add(path, after, {outcome.output, outcome.tally});
    }
    return outcome;
  }

  // Keeps the new findings, with those another run kept meanwhile. A cache that cannot be
  // written costs the next run its speed, nothing else.
  void keep() {
    if (!cache_ || !cache_->changed()) return;
    std::string bytes;
    if (read_cache_file(folder_, kCacheFileName, kMostStore, bytes)) cache_->merge(bytes);
    const std::string store = cache_->save();
    if (!store.empty()) replace_cache_file(folder_, kCacheFileName, store);
  }

 private:
  static constexpr std::size_t kMostStore = 512u * 1024 * 1024;
  std::string folder_;
  mutable std::optional<FindingsCache> cache_;
};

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
  const std::vector<std::uint32_t> sizes = window_sizes(loaded.database);
  const WindowSearch search = window_search(loaded.database, sizes);
  RunCache cache(options, collection, loaded, printer);
  const auto identify_file = [&](std::size_t i) {
    return cache.outcome(files[i], [&] {
      return identify_image(options, files[i], loaded, sizes, search, collection,
                            options.report.empty() ? nullptr : &run_report);
    });
  };
  // The files of a collection are identified on every core and reported in their order.
  // The databases are only read meanwhile.
  CollectionTally tally;
  WorkQueue queue(files.size(), jobs_of(options), identify_file);
  for (std::size_t i = 0; i < files.size(); ++i) {
    const ImageOutcome outcome = queue.take(i);
    add_tally(tally, outcome.tally);
    if (!outcome.read || outcome.extract_failed) result.status = kExitFailure;
    const std::string gap = collection && !options.json && outcome.read ? "\n" : "";
    if (!printer.put(gap + outcome.output, outcome.errors)) return {kExitFailure, {}, {}};
  }
  cache.keep();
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
