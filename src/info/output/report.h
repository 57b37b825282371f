// The msxdump-info report, gathered into plain records and formatted for a person or,
// as one JSON document, for scripts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "info/analysis/analysis.h"
#include "info/analysis/compare.h"
#include "info/judgement/guess.h"
#include "info/judgement/identify.h"
#include "info/sha1.h"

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
  std::uint32_t unknown = 0;     // no database knows anything in it
  std::uint32_t unreadable = 0;  // not read: the error says why
};

// Counts one image by its verdict.
void tally_report(const ImageReport& report, CollectionTally& tally);

std::string format_report_text(const ImageReport& report);
std::string format_report_json(const ImageReport& report);
std::string format_comparison_text(const ComparisonReport& report);
std::string format_comparison_json(const ComparisonReport& report);
// The last line of a collection's run; JSON as one document of its own.
std::string format_tally_text(const CollectionTally& tally);
std::string format_tally_json(const CollectionTally& tally);
// A file of a collection that could not be read, as a JSON document of its own.
std::string format_unreadable_json(const std::string& path, const std::string& reason);

// "2 MiB", "32 KiB" or "1000 bytes": the largest unit that divides the size.
std::string size_text(std::uint32_t size);

}  // namespace msxdump::info
