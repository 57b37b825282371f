// Formatting the run report. The layout is fixed: a reader may diff two reports line by
// line, so each top-level field and each bank has a line of its own.
#include <cstdio>
#include <ctime>

#include "report/json.h"
#include "report/run_report.h"

namespace msxdump::report {

namespace {

using Layout = JsonObject::Layout;

// A missing text is the bare word null, an empty one is "", so the reader can tell the two apart.
std::string optional_text(const std::optional<std::string>& text) { return text ? json_string(*text) : "null"; }

// Compact, so that a bank fits on its one line. read_bank looks these members up by name: a name
// changed here must change there too.
std::string bank_json(const Bank& bank) {
  std::vector<std::string> ranges;
  for (const Range& range : bank.differing_ranges) {
    ranges.push_back(JsonObject(Layout::compact).number("offset", range.offset).number("length", range.length).str());
  }
  return JsonObject(Layout::compact)
      .number("index", bank.index)
      .number("reads", bank.reads)
      .text("result", bank.result)
      .boolean("accepted", bank.accepted)
      .number("differing_bytes", static_cast<std::int64_t>(bank.differing_bytes))
      .number("differing_range_count", bank.differing_range_count)
      .raw("differing_ranges", json_array(ranges))
      .raw("stuck_lines", stuck_lines_json(bank.stuck_lines))
      .str();
}

// The string has one character even for drive 0, which json_string escapes; the reader turns it
// back into 0.
std::string device_json(const std::optional<Device>& device) {
  if (!device) return "null";
  return JsonObject(Layout::spaced)
      .text("drive", std::string(1, device->drive))
      .text("label", device->label)
      .text("firmware", device->firmware)
      .str();
}

std::string read_json(const std::optional<Read>& read) {
  if (!read) return "null";
  // Without measured time the rate is 0 instead of a division by zero. 524288 bytes in 2 seconds
  // give 262144. It uses the unrounded seconds, so it can differ slightly from what the printed
  // figures give.
  const double rate = read->seconds > 0 ? static_cast<double>(read->bytes) / read->seconds : 0;
  return JsonObject(Layout::spaced)
      .number("bytes", static_cast<std::int64_t>(read->bytes))
      .fixed("seconds", read->seconds, 3)
      .fixed("bytes_per_second", rate, 0)
      .number("failed_banks", read->failed_banks)
      .str();
}

std::string finding_json(const std::optional<Finding>& finding) {
  if (!finding) return "null";
  return JsonObject(Layout::spaced)
      .text("sign", finding->sign)
      .raw("bank", finding->bank ? std::to_string(*finding->bank) : "null")
      .text("text", finding->text)
      .str();
}

std::string image_json(const std::optional<Image>& image) {
  if (!image) return "null";
  // Eight digits and the terminating zero. Filled and used under the same condition, so it is not
  // read uninitialised. Padding matters: 0x1A2B becomes "00001A2B", as the reader demands eight
  // digits.
  char crc[9];
  if (image->crc32) std::snprintf(crc, sizeof crc, "%08X", static_cast<unsigned>(*image->crc32));
  return JsonObject(Layout::spaced)
      .raw("path", optional_text(image->path))
      .boolean("saved", image->saved)
      .number("size", image->size)
      .raw("crc32", image->crc32 ? json_string(crc) : "null")
      .raw("sha1", optional_text(image->sha1))
      .str();
}

}  // namespace

// The order of the calls is the order of the fields. Banks are indented by four spaces, which puts
// their closing bracket at two, in line with the top-level members. The parser accepts the final
// line end as white space.
std::string format_run_report(const RunReport& report) {
  std::vector<std::string> banks;
  for (const Bank& bank : report.banks) banks.push_back(bank_json(bank));
  return JsonObject(Layout::lines)
             .text("tool", "msxdump")
             .text("version", report.version)
             .text("os", report.os)
             .text("start_time", report.start_time)
             .fixed("duration_seconds", report.duration_seconds, 3)
             .boolean("verify", report.verify)
             .raw("cwd", optional_text(report.cwd))
             .raw("device", device_json(report.device))
             .raw("read", read_json(report.read))
             .raw("banks", json_array_lines(banks, 4))
             .raw("finding", finding_json(report.finding))
             .raw("image", image_json(report.image))
             .raw("exit", JsonObject(Layout::spaced).number("status", report.exit.status).text("meaning", report.exit.meaning).str())
             .str() +
         "\n";
}

// Splits the count, since time_t takes whole seconds: 1500 gives second 1 and ".500", so
// "1970-01-01T00:00:01.500Z".
std::string utc_text(std::int64_t milliseconds_since_1970) {
  const std::time_t seconds = static_cast<std::time_t>(milliseconds_since_1970 / 1000);
  const std::tm* utc = std::gmtime(&seconds);
  // gmtime gives null for a time it cannot represent. The reader takes any string as "start_time",
  // so such a report still parses.
  if (utc == nullptr) return "unknown";
  char text[40];
  const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", utc);
  std::snprintf(text + length, sizeof text - length, ".%03dZ", static_cast<int>(milliseconds_since_1970 % 1000));
  return text;
}

}  // namespace msxdump::report
