// The msxdump-info report, gathered into plain records and formatted for a person or,
// as one JSON document, for scripts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "info/analysis.h"
#include "info/compare.h"
#include "info/guess.h"
#include "info/identify.h"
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

std::string format_report_text(const ImageReport& report);
std::string format_report_json(const ImageReport& report);
std::string format_comparison_text(const ComparisonReport& report);
std::string format_comparison_json(const ComparisonReport& report);

// "2 MiB", "32 KiB" or "1000 bytes": the largest unit that divides the size.
std::string size_text(std::uint32_t size);

}  // namespace msxdump::info
