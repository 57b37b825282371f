// Reads the JSON report that `msxdump --report FILE` writes, for the fields msxdump-info
// needs to find and check the image the run named.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace msxdump::info {

struct RunReportFile {
  std::string compact;                    // the whole document, valid JSON without white space
  bool has_image = false;                 // "image" is an object, not null
  std::optional<std::string> image_path;  // null: the image is nowhere
  std::uint32_t image_size = 0;
  std::uint32_t image_crc32 = 0;
  std::optional<std::string> image_sha1;  // forty lower-case hex digits; null when unhashed
  int exit_status = 0;
  std::string exit_meaning;
};

// Parses a report strictly: one JSON object in well-formed UTF-8 and nothing after it,
// with the fields above of the types the writer gives them. False with a short reason
// ("is not valid JSON: ... at byte N", "has no exit.status", ...) otherwise.
bool parse_run_report(std::string_view text, RunReportFile& report, std::string& error);

// Where the image named by a report is: a relative path is taken from the report's folder.
std::string image_path_beside(const std::string& report_path, const std::string& image_path);

}  // namespace msxdump::info
