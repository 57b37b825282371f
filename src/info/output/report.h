// The model of what msxdump-info reports: plain records of an image, a comparison, a
// collection's count and a look-up, with what the databases say of each dump judged
// once. The text (render_text.h) and the JSON document (render_json.h) are both
// rendered from it, so they cannot say different things.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "info/analysis/analysis.h"
#include "info/analysis/compare.h"
#include "info/judgement/guess.h"
#include "info/judgement/identify.h"
#include "info/judgement/verdict.h"
#include "crypto/sha1.h"

namespace msxdump::info {

struct ImageSummary {
  std::string path;
  std::uint32_t size = 0;
  std::uint32_t crc32 = 0;
  Sha1Digest sha1{};
};

struct ExtractStatus {
  bool requested = false;
  bool written = false;
  std::string path;
  const Match* match = nullptr;  // the window written, or meant to be
  std::string message;           // why nothing was written
};

struct ImageReport {
  ImageSummary image;
  std::vector<std::string> warnings;  // what about the file itself looks wrong (cut off)
  bool list_databases = true;  // false in a collection, whose databases are listed once
  std::vector<BankReport> banks;
  std::uint32_t distinct_size = 0;
  const SoftwareDatabase* database = nullptr;  // every database read; none: none was
  std::vector<std::string> database_notes;     // the kinds of database not found
  std::uint32_t windows_searched = 0;
  std::vector<Match> matches;
  std::optional<MapperGuess> guess;  // for an image in which no database knows a ROM
  std::optional<std::string> not_rom;  // for one that no cartridge could be (not_a_rom)
  ExtractStatus extract;
  std::string run_report_json;  // msxdump's report the image was named by, compact; empty: none
  std::string run_report_line;  // "REPORT: exit 0, a complete dump was saved"
};

struct ComparisonReport {
  ImageSummary first;
  ImageSummary second;
  Comparison comparison;
};

// How the files of one run fared: each counted once, by the grade of its verdict.
struct CollectionTally {
  std::uint32_t files = 0;
  std::uint32_t good = 0;
  std::uint32_t alternative = 0;
  std::uint32_t modified = 0;
  std::uint32_t bad = 0;
  std::uint32_t unknown = 0;     // no database knows anything in it, and it may be a cartridge
  std::uint32_t unreadable = 0;  // not read: the error says why
  std::uint32_t not_rom = 0;     // no cartridge could be it: text, a picture (not_a_rom)
  std::uint32_t archives_unread = 0;  // archives not read, or not to their end
};

// A dump found in the image: the matches of one window, one for each entry the
// databases hold of it (as identify lists them), and their verdict.
struct DumpFound {
  std::vector<const Match*> matches;
  std::vector<const RomEntry*> entries;
  DumpVerdict verdict;
};

// What is said of one image. It points into the report, which must outlive it.
struct ImageModel {
  const ImageReport* report = nullptr;
  const SoftwareDatabase* database = nullptr;  // never null: an empty one when none was read
  bool searched = false;                       // a database was read and the image searched
  std::optional<DataSpan> data_span;           // common_data_span of the banks
  std::vector<DumpFound> dumps;
  std::optional<DumpVerdict> verdict;  // over every entry found; none: no database knows the image
};

ImageModel image_model(const ImageReport& report);

// Counts one image by its verdict.
void tally_report(const ImageModel& model, CollectionTally& tally);

// One value of --lookup and the entries that have it.
struct LookedUp {
  std::string value;
  std::vector<const RomEntry*> entries;
  std::optional<DumpVerdict> verdict;  // none when no entry has it
};

struct LookupReport {
  const SoftwareDatabase* database = nullptr;
  std::vector<std::string> notes;  // the kinds of database not found
  std::vector<LookedUp> values;
};

// Judges the entries of each value.
LookupReport lookup_report(const SoftwareDatabase& database, const std::vector<std::string>& notes,
                           std::vector<LookedUp> values);

// How the report names a database file: "openMSX", "MAME msx1_cart", "DAT <its name>".
std::string source_label(const DatabaseSource& source);

// "2 MiB", "32 KiB" or "1000 bytes": the largest unit that divides the size.
std::string size_text(std::uint32_t size);

}  // namespace msxdump::info
