// Formatting and writing the --report file.
#include "app/run_report.h"

#include <cstdio>
#include <ctime>

#include "app/system_name.h"
#include "host/staged_file.h"
#include "info/json.h"

namespace {

using msxdump::info::json_string;

// Fixed-point text without an exponent, rounded to the given decimals: 2.5 with 3 gives "2.500",
// 1234.6 with 0 gives "1235".
std::string number(double value, int decimals) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// ISO 8601 in UTC, to the millisecond: "2026-12-15T16:20:05.123Z".
std::string utc_text(std::chrono::system_clock::time_point time) {
  const auto since_epoch = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch());
  // The count is split into whole seconds for the calendar fields and a rest for the fraction:
  // 1234567 ms gives 1234 s and ".567".
  const std::time_t seconds = static_cast<std::time_t>(since_epoch.count() / 1000);
  // gmtime returns a pointer to storage that a later call may overwrite, so the fields are
  // formatted before anything else asks for a time.
  const std::tm* utc = std::gmtime(&seconds);
  // A time that gmtime cannot convert still gives a string, so the start_time field remains valid
  // JSON.
  if (utc == nullptr) return "unknown";
  char text[40];
  const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", utc);
  // Writing starts at text + length, over strftime's terminating null, so the fraction and the "Z"
  // continue the same string.
  std::snprintf(text + length, sizeof text - length, ".%03dZ", static_cast<int>(since_epoch.count() % 1000));
  return text;
}

const char* result_name(BankResult result) {
  switch (result) {
    case BankResult::not_read: return "not read";
    case BankResult::read: return "read";
    case BankResult::verified: return "verified";
    case BankResult::unstable: return "unstable";
    case BankResult::unsettled: return "unsettled";
    case BankResult::went_blank: return "went blank";
    case BankResult::untrusted: return "untrusted";
  }
  return "not read";
}

// Builds one bank's object on a single line; format_run_report adds the line breaks and the commas
// between banks.
std::string bank_json(std::uint32_t index, const BankRecord& record) {
  std::string ranges = "[";
  for (const auto& range : record.differences.first) {
    // The text starts as "[" with size 1, so only the first range goes without a comma: ranges
    // 16+2 and 64+1 give [{"offset":16,"length":2},{"offset":64,"length":1}], and no ranges give
    // "[]".
    if (ranges.size() > 1) ranges += ",";
    ranges += "{\"offset\":" + std::to_string(range.offset) + ",\"length\":" + std::to_string(range.length) + "}";
  }
  ranges += "]";
  return "{\"index\":" + std::to_string(index) + ",\"reads\":" + std::to_string(record.reads) +
         ",\"result\":" + json_string(result_name(record.result)) +
         ",\"accepted\":" + (bank_failed(record) ? "false" : "true") +
         ",\"differing_bytes\":" + std::to_string(record.differences.bytes) +
         ",\"differing_range_count\":" + std::to_string(record.differences.ranges) +
         ",\"differing_ranges\":" + ranges + ",\"stuck_lines\":" + msxdump::stuck_lines_json(record.stuck) + "}";
}

// Sums what every read delivered, repeats included, since read_bank adds to a record's bytes at
// each call; this is the traffic from the device, not the image's size.
std::uint64_t bytes_read(const BankRecords& banks) {
  std::uint64_t bytes = 0;
  for (const BankRecord& record : banks) bytes += record.bytes;
  return bytes;
}

std::string finding_json(const ContentFinding& finding) {
  if (finding.sign == ContentSign::none) return "null";
  std::string json = "{\"sign\": " + json_string(content_sign_name(finding.sign)) + ", \"bank\": ";
  // The bank key is present for every sign, but holds a number only for a stopped finding and null
  // otherwise.
  json += finding.sign == ContentSign::stopped ? std::to_string(finding.bank) : "null";
  return json + ", \"text\": " + json_string(content_sign_text(finding)) + "}";
}

}  // namespace

// Joins the document by hand in a fixed key order. Each top-level key is written for every run,
// with null or an empty list where there is nothing to tell, so a reader need not test for missing
// keys. Text that comes from outside goes through json_string, which must stay so for quotes and
// backslashes in paths.
std::string format_run_report(const RunReport& report) {
  std::string json = "{\n  \"tool\": \"msxdump\",\n  \"version\": " + json_string(MSXDUMP_VERSION) +
                     ",\n  \"os\": " + json_string(system_name()) +
                     ",\n  \"start_time\": " + json_string(utc_text(report.start_time)) +
                     ",\n  \"duration_seconds\": " + number(report.duration_seconds, 3) +
                     ",\n  \"verify\": " + (report.verify ? "true" : "false") +
                     ",\n  \"cwd\": " + (report.current_folder.empty() ? std::string("null") : json_string(report.current_folder));
  json += ",\n  \"device\": ";
  if (report.device_found) {
    json += "{\"drive\": " + json_string(std::string(1, report.drive)) + ", \"label\": " +
            json_string(report.label) + ", \"firmware\": " + json_string(report.firmware) + "}";
  } else {
    json += "null";
  }
  json += ",\n  \"read\": ";
  if (report.banks != nullptr) {
    const std::uint64_t bytes = bytes_read(*report.banks);
    // With no time measured the rate is 0, because a division by zero would print as text that is
    // not a JSON number. 2000000 bytes in 8 s give 250000.
    const double rate = report.read_seconds > 0 ? static_cast<double>(bytes) / report.read_seconds : 0;
    json += "{\"bytes\": " + std::to_string(bytes) + ", \"seconds\": " + number(report.read_seconds, 3) +
            ", \"bytes_per_second\": " + number(rate, 0) + ", \"failed_banks\": " +
            std::to_string(report.failed_banks) + "}";
    json += ",\n  \"banks\": [";
    // Goes through all kBankCount records in order, so an entry's place in the list equals its
    // index.
    for (std::uint32_t bank = 0; bank < kBankCount; ++bank) {
      json += (bank == 0 ? "\n    " : ",\n    ") + bank_json(bank, (*report.banks)[bank]);
    }
    json += "\n  ]";
  } else {
    // Without banks, read is null but banks stays a list, so that it can be looped over either
    // way.
    json += "null,\n  \"banks\": []";
  }
  json += ",\n  \"finding\": " + finding_json(report.finding);
  json += ",\n  \"image\": ";
  if (report.image != nullptr) {
    // Eight hex digits and the terminating null; leading zeros are kept, so 0x1A2B is written as
    // "00001A2B".
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08X", static_cast<unsigned>(report.digest.crc32));
    const std::string& path = report.image_full_path;
    const bool nowhere = report.image->path.empty();  // no checksums for an image that is nowhere
    // Two fields decide here: image_full_path gives the path or null, while an empty path in the
    // saved image turns both checksums to null. An empty sha1 alone leaves the crc32 in place.
    json += "{\"path\": " + (path.empty() ? std::string("null") : json_string(path)) + ", \"saved\": " +
            (report.image->saved ? "true" : "false") + ", \"size\": " + std::to_string(kImageSize) +
            ", \"crc32\": " + (nowhere ? std::string("null") : json_string(crc)) + ", \"sha1\": " +
            (nowhere || report.digest.sha1.empty() ? std::string("null") : json_string(report.digest.sha1)) + "}";
  } else {
    json += "null";
  }
  json += ",\n  \"exit\": {\"status\": " + std::to_string(report.exit_status) + ", \"meaning\": " +
          json_string(report.exit_meaning) + "}\n}\n";
  return json;
}

// Formats everything before the file is touched, and reports success only when replace_whole_file
// returns the full length.
bool write_run_report(const std::string& path, const RunReport& report, DWORD* error) {
  const std::string json = format_run_report(report);
  const auto length = static_cast<std::uint32_t>(json.size());
  return replace_whole_file(path.c_str(), reinterpret_cast<const std::uint8_t*>(json.data()), length, error) ==
         length;
}
