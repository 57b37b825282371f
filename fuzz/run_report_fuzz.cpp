// The strict reader of msxdump's JSON report (msxdump-info --report) over any text.
// Reading never crashes or leaks; a report it accepts is re-read identically from the
// compact form it keeps, which is a fixed point (compacting it again changes nothing);
// the image it names is found beside the report unless its path is absolute.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "info/run_report_file.h"

using namespace msxdump::info;

namespace {

bool same_report(const RunReportFile& a, const RunReportFile& b) {
  return a.compact == b.compact && a.has_image == b.has_image && a.image_path == b.image_path &&
         a.image_size == b.image_size && a.image_crc32 == b.image_crc32 && a.image_sha1 == b.image_sha1 &&
         a.exit_status == b.exit_status && a.exit_meaning == b.exit_meaning;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  RunReportFile report;
  std::string error;
  if (!parse_run_report(text, report, error)) {
    if (error.empty() || error.find('\n') != std::string::npos) fuzz_fail("refused without a one-line reason");
    return 0;
  }
  if (report.exit_status < 0 || report.exit_status > 255) fuzz_fail("an exit status outside 0 to 255");
  if (report.image_path && (report.image_path->empty() || report.image_path->find('\0') != std::string::npos)) {
    fuzz_fail("an empty image path or one holding a NUL was accepted");
  }
  if (report.image_sha1 && report.image_sha1->size() != 40) fuzz_fail("a SHA-1 that is not 40 digits");

  RunReportFile again;
  if (!parse_run_report(report.compact, again, error)) fuzz_fail("the compact form of an accepted report is refused");
  if (!same_report(report, again)) fuzz_fail("the compact form reads differently from the report");

  if (report.image_path) {
    const std::string& path = *report.image_path;
    const std::string beside = image_path_beside("reports/run.json", path);
    if (beside != path && beside != "reports/" + path) fuzz_fail("the image is looked for neither as named nor beside the report");
    if (image_path_beside("run.json", path) != path) fuzz_fail("a report in the current folder moves its image");
  }
  return 0;
}
