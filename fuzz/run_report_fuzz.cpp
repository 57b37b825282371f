// The strict reader of msxdump's JSON report (msxdump-info --report) over any text.
// Reading never crashes or leaks; a report it accepts is re-read identically from the
// compact form it keeps; the writer's form of what was read is read back as written
// (once the writer has rounded its numbers); the image it names is found beside the
// report unless its path is absolute.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "report/run_report.h"

using namespace msxdump::report;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  RunReport report;
  std::string compact;
  std::string error;
  if (!parse_run_report(text, report, error, &compact)) {
    if (error.empty() || error.find('\n') != std::string::npos) fuzz_fail("refused without a one-line reason");
    return 0;
  }
  if (report.exit.status < 0 || report.exit.status > 255) fuzz_fail("an exit status outside 0 to 255");
  const std::optional<std::string>* image_path = report.image ? &report.image->path : nullptr;
  if (image_path != nullptr && *image_path && ((*image_path)->empty() || (*image_path)->find('\0') != std::string::npos)) {
    fuzz_fail("an empty image path or one holding a NUL was accepted");
  }
  if (report.image && report.image->sha1 && report.image->sha1->size() != 40) fuzz_fail("a SHA-1 that is not 40 digits");

  RunReport again;
  std::string compact_again;
  if (!parse_run_report(compact, again, error, &compact_again)) fuzz_fail("the compact form of an accepted report is refused");
  if (!(again == report) || compact_again != compact) fuzz_fail("the compact form reads differently from the report");

  // The writer's form: read back whole, and a fixed point once its numbers are rounded.
  RunReport written;
  if (!parse_run_report(format_run_report(report), written, error)) fuzz_fail("the writer's form of a report is refused");
  RunReport rewritten;
  if (!parse_run_report(format_run_report(written), rewritten, error) || !(rewritten == written)) {
    fuzz_fail("the writer's form does not read back as written");
  }

  if (image_path != nullptr && *image_path) {
    const std::string& path = **image_path;
    const std::string beside = image_path_beside("reports/run.json", path);
    if (beside != path && beside != "reports/" + path) fuzz_fail("the image is looked for neither as named nor beside the report");
    if (image_path_beside("run.json", path) != path) fuzz_fail("a report in the current folder moves its image");
  }
  return 0;
}
