// Reading what a run of msxdump-info is given: images, folders of them, msxdump's report.
#include "info/inputs.h"

#include <optional>

#include <algorithm>

#include "crypto/crc32.h"
#include "host/shown_text.h"
#include "info/file_io.h"
#include "info/host_files.h"

namespace msxdump::info {

namespace {

// Every MSX ROM is a whole number of 8 KiB blocks; a file that is not was cut short or
// grown by something else than a dump.
constexpr std::uint32_t kRomGrain = 8 * 1024;

// A report is small (a few KiB); a file far larger is not one.
constexpr std::uint32_t kMaxReportSize = 1024 * 1024;

}  // namespace

// On a failed read the summary is left untouched. On success the bytes stay with the caller, who
// can go on to search them without a second read.
bool load_image(const std::string& path, std::vector<std::uint8_t>& bytes, ImageSummary& summary,
                std::string& reason) {
  if (!read_whole_file(path, kMaxImageSize, bytes, reason)) return false;
  return summarize_image(path, bytes, summary, reason);
}

// Takes bytes already in memory. When the hash fails, path, size and CRC-32 are already set but
// the SHA-1 is not, so the summary may be used only after true.
bool summarize_image(const std::string& path, std::span<const std::uint8_t> bytes, ImageSummary& summary,
                     std::string& reason) {
  summary.path = path;
  summary.size = static_cast<std::uint32_t>(bytes.size());
  summary.crc32 = crc32_compute(bytes.data(), summary.size);
  if (!sha1_compute(bytes.data(), summary.size, summary.sha1)) {
    reason = "cannot be hashed: SHA-1 is not available from the hash library";
    return false;
  }
  return true;
}

std::string image_error(const std::string& path, const std::string& reason) {
  return "msxdump-info: the image " + shown_text(path) + " " + shown_text(reason) + ".\n";
}

std::vector<std::string> image_warnings(const ImageSummary& image) {
  // 40,000 bytes, for example, are four blocks of 8,192 and 7,232 bytes over, which gives the
  // warning.
  if (image.size % kRomGrain == 0) return {};
  return {size_text(image.size) + " is not a whole number of 8 KiB blocks, as every MSX ROM is: " +
          "the file looks cut off (msxdump saves 2 MiB)"};
}

bool read_run_report(const std::string& report_path, RunReportFile& run_report, std::string& image_path,
                     std::string& error) {
  std::vector<std::uint8_t> bytes;
  std::string reason;
  if (!read_whole_file(report_path, kMaxReportSize, bytes, reason)) {
    error = "msxdump-info: the report " + shown_text(report_path) + " " + shown_text(reason) + ".\n";
    return false;
  }
  // The view borrows from bytes, which are freed on return.
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!report::parse_run_report(text, run_report.document, reason, &run_report.compact)) {
    error = "msxdump-info: the report " + shown_text(report_path) + " " + shown_text(reason) + ".\n";
    return false;
  }
  const std::optional<report::Image>& image = run_report.document.image;
  // The order matters: image must be known to be there before its path is looked at. The document
  // is already filled here, so the error can quote how the run ended.
  if (!image || !image->path) {
    error = "msxdump-info: the report " + shown_text(report_path) + " names no image: the run kept none (" +
            shown_text(run_report.document.exit.meaning) + ").\n";
    return false;
  }
  image_path = report::image_path_beside(report_path, *image->path);
  return true;
}

// Call only after read_run_report has returned true, since the report's image is dereferenced
// without a test.
bool image_matches_report(const std::string& report_path, const RunReportFile& run_report,
                          const ImageSummary& image, std::string& error) {
  const std::string sha1 = sha1_to_hex(image.sha1);
  const report::Image& named = *run_report.document.image;  // read_run_report found it
  // A SHA-1 in the report decides alone. CRC-32 and size count only when it has none, and then
  // both must agree.
  if (named.sha1 ? *named.sha1 == sha1 : named.crc32 == image.crc32 && named.size == image.size) return true;
  error = "msxdump-info: the image " + shown_text(image.path) + " is not the one the report " + shown_text(report_path) +
          " describes: its " + (named.sha1 ? "SHA-1 is " + sha1 + ", the report's " + *named.sha1
                                           : "CRC-32 or size differs from the report's") + ".\n";
  return false;
}

// Appends to files and unreadable_folders without clearing them, while folder_given starts afresh.
// A file named twice is listed twice.
void expand_inputs(const std::vector<std::string>& arguments, std::vector<std::string>& files,
                   std::vector<UnreadableFolder>& unreadable_folders, bool& folder_given) {
  folder_given = false;
  for (const auto& argument : arguments) {
    // "-" is tested first, so it stays standard input even where a folder has that name.
    if (argument == "-" || !is_host_folder(argument)) {
      files.push_back(argument);
      continue;
    }
    folder_given = true;
    std::vector<std::string> pending{argument}, found;
    while (!pending.empty()) {
      // A copy, because pop_back destroys the element.
      const std::string folder = pending.back();
      pending.pop_back();
      std::vector<std::string> inner;
      // A folder that fails is noted and the walk goes on with those still pending.
      if (!list_host_folder(folder, found, inner)) unreadable_folders.push_back({folder, reason_words(GetLastError())});
      pending.insert(pending.end(), inner.begin(), inner.end());
    }
    // Listings come in no set order. Sorting per argument makes runs repeatable and keeps the
    // arguments' own order.
    std::sort(found.begin(), found.end());
    files.insert(files.end(), found.begin(), found.end());
  }
}

}  // namespace msxdump::info
