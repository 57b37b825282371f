// The run of msxdump-info: its inputs read, each image analysed, identified, extracted and
// reported, in the order and with the exit status the command line asks for.
#include "info/run.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "host/shown_text.h"
#include "info/analysis/window_hashes.h"
#include "info/archives/archive.h"
#include "info/audit.h"
#include "info/cache.h"
#include "info/cache_files.h"
#include "info/databases/database.h"
#include "info/databases/load.h"
#include "info/databases/lookup.h"
#include "info/file_io.h"
#include "info/host_files.h"
#include "info/inputs.h"
#include "report/json.h"
#include "info/judgement/not_rom.h"
#include "info/output/render_brief.h"
#include "info/output/render_json.h"
#include "info/output/render_text.h"
#include "report/run_report.h"
#include "info/system.h"
#include "platform/api.h"

namespace msxdump::info {

namespace {

// Fills report.extract and returns nothing: the caller looks at extract.written, which stays false
// on every early return, with the cause in extract.message. The tests run from the cheapest and
// most specific cause to the write itself, so nothing is created unless a ROM was found.
void extract_match(const Options& options, std::span<const std::uint8_t> image, ImageReport& report) {
  ExtractStatus& extract = report.extract;
  extract.requested = true;
  extract.path = options.extract;
  // Names alone do not tell: ./msx_dump.rom, a link or a second hard link is the image too.
  if (same_existing_file(report.image.path, options.extract)) {
    extract.message = options.extract + " is the image itself, which is never replaced.";
    return;
  }
  // Tested before the matches, because without a source no window is searched and the list is
  // empty as well. The user then reads that a database is lacking, not that the image holds
  // nothing known.
  if (report.database == nullptr || report.database->sources.empty()) {
    extract.message = "the image cannot be identified without a database.";
    return;
  }
  if (report.matches.empty()) {
    extract.message = "no known ROM was found in the image.";
    return;
  }
  // The result is dereferenced on the next line without a null test, so this call has to stay
  // behind the check that the list has an entry.
  extract.match = match_to_extract(report.matches);
  const std::vector<std::uint8_t> rom = extracted_bytes(image, *extract.match);
  std::string reason;
  extract.written = write_new_file(options.extract, rom.data(), static_cast<std::uint32_t>(rom.size()),
                                   options.force, reason);
  if (!extract.written) {
    // The hint depends on the exact words that write_new_file gives as its reason: "already
    // exists" yields "game.rom already exists (--force replaces it).", any other reason just gets
    // a full stop. Rewording it there would lose the hint here.
    extract.message = options.extract + " " + reason +
                      (reason == "already exists" ? " (--force replaces it)." : ".");
  }
}

DatabaseChoice choice_of(const Options& options) { return {options.database, options.mame, options.dats}; }

// The form of the run's report, chosen once from the options: text for a person, one
// JSON document per report, or --brief's lines. Each form renders every part of a run;
// none of the run's steps asks which form it is.
struct Renderer {
  std::string_view name;  // as the cache's context names it
  // Text for a person is made safe for a terminal as a whole, whatever it quotes; JSON
  // escapes its strings itself, and --brief's lines are escaped field by field, tabs
  // included (render_brief.h).
  bool escaped;
  // A collection's reports as paragraphs, under the databases read and above the count.
  bool paragraphs;
  // A failed --extract is a line of its own on standard error: JSON documents and
  // --brief's lines on standard output are for scripts, where the text report says so
  // itself.
  bool extract_error_line;
  std::string (*report)(const ImageModel& model);
  // A file that could not be read; in_collection: one of several.
  std::string (*unreadable)(const std::string& path, const std::string& reason, bool in_collection);
  std::string (*archive_not_read)(const std::string& path, const std::string& reason);
  std::string (*tally)(const CollectionTally& tally);
  std::string (*comparison)(const ComparisonReport& report);
  std::string (*lookup)(const LookupReport& lookup);
  std::string (*audit)(const SoftwareDatabase& database, const AuditReport& audit);
  // The line that says where the fixdat went, below the audit.
  std::string (*fixdat)(const std::string& path, std::uint32_t missing);
};

std::string no_text(const std::string&, const std::string&) { return {}; }

std::string fixdat_line(const std::string& path, std::uint32_t missing) {
  return "\nFixdat    " + shown_text(path) + ": " + std::to_string(missing) +
         (missing == 1 ? " missing entry\n" : " missing entries\n");
}

constexpr Renderer kTextRenderer{
    "text",
    true,
    true,
    false,
    format_report_text,
    [](const std::string&, const std::string&, bool) { return std::string(); },
    no_text,
    [](const CollectionTally& tally) { return "\n" + format_tally_text(tally); },
    format_comparison_text,
    format_lookup_text,
    format_audit_text,
    fixdat_line,
};

constexpr Renderer kJsonRenderer{
    "json",
    false,
    false,
    true,
    format_report_json,
    [](const std::string& path, const std::string& reason, bool in_collection) {
      return in_collection ? format_unreadable_json(path, reason) : std::string();
    },
    format_unreadable_json,
    format_tally_json,
    format_comparison_json,
    format_lookup_json,
    format_audit_json,
    [](const std::string&, std::uint32_t) { return std::string(); },
};

// --brief goes with image reports alone (check_options): its comparison, lookup and
// audit are the text's, never asked for.
constexpr Renderer kBriefRenderer{
    "brief",
    false,
    false,
    true,
    format_report_brief,
    [](const std::string& path, const std::string&, bool) { return format_brief_line("unreadable", "", path); },
    [](const std::string& path, const std::string&) { return format_brief_line("archive-not-read", "", path); },
    // A script reading --brief's lines counts them itself: every line is a file's.
    [](const CollectionTally&) { return std::string(); },
    format_comparison_text,
    format_lookup_text,
    format_audit_text,
    fixdat_line,
};

const Renderer& renderer_of(const Options& options) {
  return options.json ? kJsonRenderer : options.brief ? kBriefRenderer : kTextRenderer;
}

// Hands out the run's output: gathered in the result, or passed on as it comes. Text
// for a person is made safe for a terminal here, in one place, whatever it quotes.
class Printer {
 public:
  Printer(const RunOutput& emit, const Renderer& renderer, RunResult& result)
      : emit_(emit), text_(renderer.escaped), result_(result) {}

  bool put(const std::string& output, const std::string& errors) {
    const std::string shown = text_ ? shown_text(output, ShownBytes::as_they_are, ShownLines::kept) : output;
    const std::string errors_shown = shown_text(errors, ShownBytes::as_they_are, ShownLines::kept);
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
  bool failed = false;    // an archive, or a member of one, that could not be read
  CollectionTally tally;  // this image alone
  std::vector<FileFinding> findings;  // for --audit: each file read, and the ROMs found in it
};

// A file read ahead of its turn: a lone argument is read first, to learn whether it is
// an archive (whose members make a collection).
struct LoadedImage {
  bool ok = false;
  std::vector<std::uint8_t> bytes;
  ImageSummary summary;
  std::string reason;
};

void add_tally(CollectionTally& into, const CollectionTally& one);

// A file that could not be read, in every form of the report.
void unreadable_outcome(const Options& options, const std::string& path, const std::string& reason,
                        bool in_collection, ImageOutcome& outcome) {
  outcome.errors = image_error(path, reason);
  outcome.output = renderer_of(options).unreadable(path, reason, in_collection);
  ++outcome.tally.files;
  ++outcome.tally.unreadable;
}

// An archive that could not be read, or not to its end, or that is not opened.
void archive_not_read(const Options& options, const std::string& label, const std::string& path,
                      const std::string& reason, ImageOutcome& outcome) {
  outcome.errors = "msxdump-info: the " + label + " " + shown_text(path) + " " + shown_text(reason) + ".\n";
  outcome.output = renderer_of(options).archive_not_read(path, reason);
  outcome.failed = true;
  ++outcome.tally.files;
  ++outcome.tally.archives_unread;
}

// Everything about one image that is read (report.image holds its summary), with the
// databases already loaded. sizes are the window sizes the databases call for
// (window_sizes); search says which windows some database could name (window_search).
void identify_loaded(const Options& options, ImageReport report, std::span<const std::uint8_t> image,
                     const LoadedDatabases& loaded, const std::vector<std::uint32_t>& sizes,
                     const WindowSearch& search, bool in_collection, const RunReportFile* run_report,
                     ImageOutcome& outcome) {
  CollectionTally& tally = outcome.tally;
  if (run_report != nullptr && !image_matches_report(options.report, *run_report, report.image, outcome.errors)) {
    return;
  }
  outcome.read = true;
  report.warnings = image_warnings(report.image);
  report.list_databases = !in_collection;
  if (run_report != nullptr) {
    report.run_report_json = run_report->compact;
    // The meaning comes from a file: no control character of it reaches the terminal.
    report.run_report_line = shown_text(options.report) + ": exit " + std::to_string(run_report->document.exit.status) +
                             ", " + shown_text(run_report->document.exit.meaning);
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
      return;
    }
    report.matches = identify(image, windows, loaded.database);
  }
  if (report.matches.empty()) report.not_rom = not_a_rom(image);
  if (report.matches.empty() && !report.not_rom && report.distinct_size != 0) {
    report.guess = guess_image_mapper(image, report.banks, report.distinct_size);
  }
  if (!options.extract.empty()) {
    extract_match(options, image, report);
    if (!report.extract.written) {
      outcome.extract_failed = true;
      // The text report says so itself; JSON and --brief on standard output are for scripts.
      if (renderer_of(options).extract_error_line) outcome.errors += "msxdump-info: not extracted: " + shown_text(report.extract.message) + "\n";
    }
  }
  const ImageModel model = image_model(report);
  tally_report(model, tally);
  outcome.output = renderer_of(options).report(model);
  if (options.audit) {
    FileFinding finding{report.image.path, report.image.size, report.image.sha1, {}};
    for (const auto& match : report.matches) finding.found.push_back({match.rom, match.offsets.front(), match.size});
    outcome.findings.push_back(std::move(finding));
  }
}

// Far more files than any set of MSX cartridges holds (a few thousand), and few enough
// that the reports of one archive, gathered before they are printed, stay small: 64 MiB
// of empty members would otherwise make a million reports.
constexpr std::size_t kMostMembers = 65536;

// Each member of the archive as a file of its own, named ARCHIVE/MEMBER; the members are
// read one at a time, so that no more than one is held beside the archive.
// read_members reads the archive (read_archive_members or read_archive_file).
using MemberReader = std::function<bool(const std::function<bool(ArchiveMember&)>& each, std::string& error)>;
ImageOutcome identify_archive(const Options& options, const std::string& path, ArchiveKind kind,
                              const MemberReader& read_members, const LoadedDatabases& loaded,
                              const std::vector<std::uint32_t>& sizes, const WindowSearch& search) {
  ImageOutcome all;
  all.read = true;
  const bool paragraphs = renderer_of(options).paragraphs;
  const auto add = [&](ImageOutcome& one) {
    if (paragraphs && !all.output.empty() && !one.output.empty()) all.output += "\n";
    all.output += one.output;
    all.errors += one.errors;
    add_tally(all.tally, one.tally);
    if (!one.read || one.failed || one.extract_failed) all.failed = true;
    for (auto& finding : one.findings) all.findings.push_back(std::move(finding));
  };
  std::string error;
  std::size_t members = 0;
  bool whole = read_members(
      [&](ArchiveMember& member) {
        if (members++ == kMostMembers) {
          error = "holds more than " + std::to_string(kMostMembers) + " files: the rest is not read";
          return false;
        }
        // The name as the archive holds it: each form of the report escapes it, once.
        const std::string member_path = path + "/" + member.name;
        ImageOutcome one;
        ImageReport report;
        std::string reason;
        if (!member.error.empty()) {
          unreadable_outcome(options, member_path, member.error, true, one);
        } else if (archive_kind(member.bytes) != ArchiveKind::none) {
          // Not opened: an archive in an archive is no way a set is kept, and each level
          // would multiply what one file may make the run expand.
          one.read = true;
          archive_not_read(options, "archive", member_path, "is an archive inside an archive, which is not opened",
                           one);
        } else if (!summarize_image(member_path, member.bytes, report.image, reason)) {
          unreadable_outcome(options, member_path, reason, true, one);
        } else {
          identify_loaded(options, std::move(report), member.bytes, loaded, sizes, search, true, nullptr, one);
        }
        add(one);
        return true;
      },
      error);
  whole = whole && members <= kMostMembers;
  if (!whole) {
    ImageOutcome one;
    one.read = true;
    archive_not_read(options, std::string(archive_kind_name(kind)) + " archive", path, error, one);
    add(one);
  }
  return all;
}

// Everything about one file, with the databases already loaded: an image, or an archive
// of them. preloaded, when given, is the file already read.
ImageOutcome identify_image(const Options& options, const std::string& path, const LoadedDatabases& loaded,
                            const std::vector<std::uint32_t>& sizes, const WindowSearch& search,
                            bool in_collection, const RunReportFile* run_report, LoadedImage* preloaded = nullptr) {
  ImageOutcome outcome;
  ImageReport report;
  LoadedImage file;
  if (preloaded != nullptr) {
    file = std::move(*preloaded);
  } else {
    file.ok = load_image(path, file.bytes, file.summary, file.reason);
  }
  // msxdump's report names an image it saved, never an archive.
  if (!file.ok && run_report == nullptr) {
    // Too large to be an image, perhaps, but an archive is read from its file as it goes.
    const ArchiveKind kind = archive_file_kind(path);
    if (kind != ArchiveKind::none) {
      const MemberReader from_file = [&](const auto& each, std::string& error) {
        return read_archive_file(path, kMaxImageSize, each, error);
      };
      return identify_archive(options, path, kind, from_file, loaded, sizes, search);
    }
  }
  if (!file.ok) {
    unreadable_outcome(options, path, file.reason, in_collection, outcome);
    return outcome;
  }
  const ArchiveKind kind = archive_kind(file.bytes);
  if (run_report == nullptr && kind != ArchiveKind::none) {
    const MemberReader in_memory = [&](const auto& each, std::string& error) {
      return read_archive_members(file.bytes, kMaxImageSize, each, error);
    };
    return identify_archive(options, path, kind, in_memory, loaded, sizes, search);
  }
  report.image = file.summary;
  identify_loaded(options, std::move(report), file.bytes, loaded, sizes, search, in_collection, run_report, outcome);
  return outcome;
}

// The number of files identified at a time: one per CPU this process may run on unless
// --jobs says otherwise. Not every CPU of the machine: a run held to two of them
// (taskset, a container's cpuset) would start a worker for each of the others, all
// waiting on the same two.
std::size_t jobs_of(const Options& options) {
  if (options.jobs != 0) return options.jobs;
  const DWORD usable = usable_processor_count();
  return std::clamp<std::size_t>(usable != 0 ? usable : std::thread::hardware_concurrency(), 1, kMostJobs);
}

// Files identified on several threads and handed back in their order. Each worker takes
// the next file not yet taken; the caller takes the outcomes in order as they finish, so
// the output is the one a single thread gives. Workers keep at most kAhead outcomes per
// worker ahead of the caller, which bounds the memory a slow output (a pipe read slowly)
// can hold: an outcome is its report's text, a few KiB, while one file that takes long
// (an unknown dump of 2 MiB of distinct data costs some twenty files of the usual kind)
// must not leave the other workers idle. A worker's failure (out of memory, above all)
// is handed to the caller, which meets it where it would have met it on one thread: an
// exception that left a thread would end the process with an abort, and no reason.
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
    // Every file before a failed one was taken before it, and ends: the caller has their
    // outcomes in order, then the failure, as on one thread.
    changed_.wait(lock, [&] { return done_[i].has_value() || (failure_ && failed_at_ <= i); });
    if (!done_[i].has_value()) std::rethrow_exception(failure_);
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
      std::optional<ImageOutcome> outcome;
      std::exception_ptr failure;
      try {
        outcome = work_(i);
      } catch (...) {
        failure = std::current_exception();
      }
      lock.lock();
      if (failure) {
        // A failure ends the run: no worker takes another file. The first in the files'
        // order is the one the caller meets.
        if (!failure_ || i < failed_at_) {
          failure_ = failure;
          failed_at_ = i;
        }
        stop_ = true;
      } else {
        done_[i] = std::move(outcome);
      }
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
  std::exception_ptr failure_;  // the failure of file failed_at_, the first of a worker's, for the caller
  std::size_t failed_at_ = 0;
  std::vector<std::thread> threads_;
};

// Everything besides a file that its report depends on: the program, the form of the
// report, and each database by its path and identity (a database edited or replaced is
// a new context). Empty when a database's identity cannot be had: nothing is cached then.
std::string cache_context(const Options& options, bool collection, const LoadedDatabases& loaded) {
  std::string context = std::string("msxdump-info ") + MSXDUMP_VERSION + " " + std::string(renderer_of(options).name) +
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
// --report, whose runs do more than report, nor for --audit, which needs every file's
// findings and not only its report, nor with --no-cache.
class RunCache {
 public:
  RunCache(const Options& options, bool collection, const LoadedDatabases& loaded, Printer& printer) {
    if (options.no_cache || options.audit || !options.extract.empty() || !options.report.empty()) return;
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
    if (auto found = cache_->find(path, before)) {
      ImageOutcome earlier;
      earlier.read = true;
      earlier.output = std::move(found->output);
      earlier.tally = found->tally;
      return earlier;
    }
    const std::int64_t started = now_ns();
    ImageOutcome outcome = identify();
    FileIdentity after;
    if (outcome.read && outcome.errors.empty() && !outcome.extract_failed && !outcome.failed &&
        file_identity_of(path, after) &&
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
  into.not_rom += one.not_rom;
  into.archives_unread += one.archives_unread;
}

// The audit that --audit asks for, after the files' reports, and the fixdat written.
// False when the fixdat was asked for and not written.
bool print_audit(const Options& options, const std::vector<std::string>& files, const SoftwareDatabase& database,
                 const std::vector<FileFinding>& findings, Printer& printer) {
  const AuditReport audit = audit_collection(database, findings);
  const Renderer& renderer = renderer_of(options);
  std::string text = renderer.audit(database, audit);
  std::string errors;
  if (!options.fixdat.empty()) {
    // Never over a file the run reads: a DAT given, or an image.
    std::string why;
    std::vector<std::string> read = options.dats;
    read.insert(read.end(), files.begin(), files.end());
    if (!options.database.empty()) read.push_back(options.database);
    for (const auto& path : read) {
      if (why.empty() && same_existing_file(path, options.fixdat)) why = "is " + path + ", which the run reads";
    }
    if (why.empty()) {
      const std::string xml = fixdat_xml(database, audit);
      std::string reason;
      if (!write_new_file(options.fixdat, reinterpret_cast<const std::uint8_t*>(xml.data()),
                          static_cast<std::uint32_t>(xml.size()), options.force, reason)) {
        why = reason + (reason == "already exists" ? " (--force replaces it)" : "");
      }
    }
    if (!why.empty()) {
      errors = "msxdump-info: no fixdat written: " + options.fixdat + " " + why + ".\n";
    } else {
      text += renderer.fixdat(options.fixdat, missing_count(audit));
    }
  }
  printer.put(text, errors);
  return errors.empty();
}

RunResult report_images(const Options& options, const std::vector<std::string>& locations,
                        const std::vector<std::string>& mame_folders, Printer& printer,
                        const RunProgress& progress) {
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
  bool collection = folder_given || files.size() > 1;
  // A lone file is read first: an archive's members make a collection.
  LoadedImage first_file;
  const bool preloaded = options.report.empty() && !collection && files.size() == 1;
  if (preloaded) {
    first_file.ok = load_image(files[0], first_file.bytes, first_file.summary, first_file.reason);
    collection = (first_file.ok ? archive_kind(first_file.bytes) : archive_file_kind(files[0])) != ArchiveKind::none;
  }
  if (collection && !options.extract.empty()) {
    printer.put({}, preloaded ? "msxdump-info: --extract takes one image, not an archive.\n"
                              : "msxdump-info: --extract takes one image, not a collection of " +
                                    std::to_string(files.size()) + " files.\n");
    return {kExitFailure, {}, {}};
  }

  // The names to write to are checked before any database is read.
  for (const auto& [option, name] : {std::pair{"--extract", &options.extract}, std::pair{"--fixdat", &options.fixdat}}) {
    if (name->empty()) continue;
    if (const std::string problem = new_file_problem(*name); !problem.empty()) {
      printer.put({}, std::string("msxdump-info: ") + option + " cannot write " + shown_text(*name) + ": " + problem + ".\n");
      return {kExitFailure, {}, {}};
    }
  }

  LoadedDatabases loaded;
  if (!load_databases(choice_of(options), locations, mame_folders, loaded, error)) {
    printer.put({}, "msxdump-info: " + error + "\n");
    return {kExitFailure, {}, {}};
  }
  const Renderer& renderer = renderer_of(options);
  const bool head = collection && renderer.paragraphs;
  if (!printer.put(head ? databases_text(loaded.database, loaded.notes) : std::string(), loaded.warnings)) {
    return {kExitFailure, {}, {}};
  }
  CollectionTally tally;
  // An unreadable folder counts as an unreadable file in the count line, in its sum too.
  for (const auto& folder : unreadable_folders) {
    const std::string reason = "cannot be read in full (" + folder.reason + ")";
    printer.put(renderer.unreadable(folder.path, reason, true),
                "msxdump-info: the folder " + shown_text(folder.path) + " " + reason + ".\n");
    ++tally.files;
    ++tally.unreadable;
    result.status = kExitFailure;
  }
  const std::vector<std::uint32_t> sizes = window_sizes(loaded.database);
  const WindowSearch search = window_search(loaded.database, sizes);
  RunCache cache(options, collection, loaded, printer);
  const auto identify_file = [&](std::size_t i) {
    return cache.outcome(files[i], [&] {
      return identify_image(options, files[i], loaded, sizes, search, collection,
                            options.report.empty() ? nullptr : &run_report,
                            preloaded && i == 0 ? &first_file : nullptr);
    });
  };
  std::vector<FileFinding> findings;
  // The files of a collection are identified on every core and reported in their order.
  // The databases are only read meanwhile.
  WorkQueue queue(files.size(), jobs_of(options), identify_file);
  for (std::size_t i = 0; i < files.size(); ++i) {
    const ImageOutcome outcome = queue.take(i);
    add_tally(tally, outcome.tally);
    if (!outcome.read || outcome.extract_failed || outcome.failed) result.status = kExitFailure;
    const bool shown = !options.audit && !outcome.output.empty();
    const std::string gap = collection && renderer.paragraphs && outcome.read ? "\n" : "";
    if (options.audit) findings.insert(findings.end(), outcome.findings.begin(), outcome.findings.end());
    if (!printer.put(shown ? gap + outcome.output : std::string(), outcome.errors)) return {kExitFailure, {}, {}};
    if (progress) progress(i + 1, files.size());
  }
  cache.keep();
  if (options.audit && !print_audit(options, files, loaded.database, findings, printer)) {
    result.status = kExitFailure;
  }
  if (collection) {
    // Folders or archives that held no file at all: a run that identified nothing is no
    // success, whether the names given were empty folders or empty archives.
    if (tally.files == unreadable_folders.size()) {
      printer.put({}, "msxdump-info: no file was found to identify.\n");
      result.status = kExitFailure;
    }
    if (!printer.put(renderer.tally(tally), {})) {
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
  printer.put(renderer_of(options).comparison(report), {});
  return {report.comparison.identical ? kExitReport : kExitDiffer, {}, {}};
}

}  // namespace

RunResult run_info(const Options& options, const std::vector<std::string>& database_locations,
                   const std::vector<std::string>& mame_folders, const RunOutput& emit,
                   const RunProgress& progress) {
  RunResult result;
  Printer printer(emit, renderer_of(options), result);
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
        printer.put({}, loaded.warnings + "msxdump-info: " + shown_text(value) +
                            " is neither a SHA-1 (40 hex digits) nor a CRC-32 (8 hex digits).\n");
        result.status = kExitFailure;
        return result;
      }
    }
    const LookupReport lookup = lookup_report(loaded.database, loaded.notes, std::move(values));
    printer.put(renderer_of(options).lookup(lookup), loaded.warnings);
    return result;
  }
  result.status = options.compare ? compare_two(options, printer).status
                                  : report_images(options, database_locations, mame_folders, printer, progress).status;
  return result;
}

}  // namespace msxdump::info
