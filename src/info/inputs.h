// What a run of msxdump-info reads before it judges anything: the images, from the
// files and folders named or from msxdump's report, each with its size and hashes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "info/output/report.h"
#include "report/run_report.h"

namespace msxdump::info {

// Far above any MSX cartridge (the largest are a few MiB), and well inside 32-bit sizes:
// the most a file, or a member of an archive, may hold.
constexpr std::uint32_t kMaxImageSize = 64u * 1024 * 1024;

// The summary of an image already in memory (an archive's member): its size and hashes.
bool summarize_image(const std::string& path, std::span<const std::uint8_t> bytes, ImageSummary& summary,
                     std::string& reason);

// Reads an image; reason says why it could not be ("cannot be opened (no such file)").
bool load_image(const std::string& path, std::vector<std::uint8_t>& bytes, ImageSummary& summary,
                std::string& reason);

// "msxdump-info: the image PATH REASON.", a line for standard error.
std::string image_error(const std::string& path, const std::string& reason);

// What about the file itself looks wrong (cut off).
std::vector<std::string> image_warnings(const ImageSummary& image);

// msxdump's report as read: the document, and its compact copy to print beside the
// identification.
struct RunReportFile {
  report::RunReport document;
  std::string compact;
};

// Reads msxdump's report and finds the image it names. error is a line for standard error.
bool read_run_report(const std::string& report_path, RunReportFile& run_report, std::string& image_path,
                     std::string& error);

// The image must be the one the run read: a later dump saved under the same name is not.
bool image_matches_report(const std::string& report_path, const RunReportFile& run_report,
                          const ImageSummary& image, std::string& error);

// A folder of the inputs that could not be listed in full, and why ("permission denied").
struct UnreadableFolder {
  std::string path;
  std::string reason;
};

// The files a run reads, in order: each file named, and every file in each folder named
// and in the folders below it, by path (a FIFO or a device among them too, for the read
// to refuse by name). unreadable_folders: those not listed in full.
void expand_inputs(const std::vector<std::string>& arguments, std::vector<std::string>& files,
                   std::vector<UnreadableFolder>& unreadable_folders, bool& folder_given);

}  // namespace msxdump::info
