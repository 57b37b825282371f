// The run report: the JSON document that `msxdump --report FILE` writes and that
// `msxdump-info --report FILE` reads. This is the one description of it: msxdump fills
// the struct and formats it, msxdump-info parses it back into the same struct, and
// docs/report.md lists exactly its fields (a test holds the three together).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/data_lines.h"

namespace msxdump::report {

struct Range {
  std::uint32_t offset = 0;  // from the start of the bank
  std::uint32_t length = 0;
  bool operator==(const Range&) const = default;
};

struct Bank {
  std::uint32_t index = 0;
  std::uint32_t reads = 0;
  std::string result;  // "read", "verified", "not read", ... (docs/report.md)
  bool accepted = false;
  std::uint64_t differing_bytes = 0;
  std::uint32_t differing_range_count = 0;
  std::vector<Range> differing_ranges;  // the first few
  StuckLines stuck_lines;
  bool operator==(const Bank&) const = default;
};

struct Device {
  char drive = 0;
  std::string label;
  std::string firmware;
  bool operator==(const Device&) const = default;
};

struct Read {
  std::uint64_t bytes = 0;  // delivered by the reads of the banks, repeats included
  double seconds = 0;       // written to the millisecond
  int failed_banks = 0;
  bool operator==(const Read&) const = default;
};

struct Finding {
  std::string sign;                   // "stopped", "no data", "few lines"
  std::optional<std::uint32_t> bank;  // for "stopped" only
  std::string text;                   // the console's line, without "Warning: "
  bool operator==(const Finding&) const = default;
};

struct Image {
  std::optional<std::string> path;  // the full path; none when the image is nowhere
  bool saved = false;
  std::uint32_t size = 0;
  std::optional<std::uint32_t> crc32;  // none for an image that is nowhere
  std::optional<std::string> sha1;     // forty lower-case hex digits; none when unhashed
  bool operator==(const Image&) const = default;
};

struct Exit {
  int status = 0;
  std::string meaning;
  bool operator==(const Exit&) const = default;
};

struct RunReport {
  std::string version;
  std::string os;
  std::string start_time;  // ISO 8601 in UTC to the millisecond
  double duration_seconds = 0;
  bool verify = false;
  std::optional<std::string> cwd;  // none when the system could not tell
  std::optional<Device> device;    // none when no device was found
  std::optional<Read> read;        // none when no bank was read
  std::vector<Bank> banks;         // one per bank of the image (msxdump writes 32), or none
                                   // when no bank was read; the reader takes any count
  std::optional<Finding> finding;  // of the image as a whole
  std::optional<Image> image;      // none when no image was made
  Exit exit;
  bool operator==(const RunReport&) const = default;
};

// The document: fields in a fixed order, one per line, each bank on a line of its own.
std::string format_run_report(const RunReport& report);

// Parses a report strictly: one JSON object in well-formed UTF-8 and nothing after it,
// whose "tool" is "msxdump", with an "exit" and an "image" of the types the writer gives
// them. Reports of earlier versions lack some fields; a field that is there must have
// the writer's type. False with a short reason ("is not valid JSON: ... at byte N", "is
// not an msxdump report: ...") otherwise. compact, when given, receives the whole
// document as valid JSON without white space, to be printed beside an identification.
bool parse_run_report(std::string_view text, RunReport& report, std::string& error,
                      std::string* compact = nullptr);

// Where the image named by a report is: a relative path is taken from the report's folder.
std::string image_path_beside(const std::string& report_path, const std::string& image_path);

// ISO 8601 in UTC to the millisecond, from milliseconds since 1970: "2026-12-15T16:20:05.123Z".
std::string utc_text(std::int64_t milliseconds_since_1970);

}  // namespace msxdump::report
