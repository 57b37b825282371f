// msxdump-info: tells what a cartridge image holds and whether the dump is good, or
// compares two dumps of one cartridge. The work is done by run_info; this prints it.
#include <cstdio>
#include <string>
#include <vector>

#include "info/mame_list.h"
#include "info/run.h"
#include "info/system.h"

int main(int argc, char** argv) {
  using namespace msxdump::info;
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  Options options;
  std::string error;
  if (!parse_arguments(arguments, options, error)) {
    std::fprintf(stderr, "msxdump-info: %s\n%s", error.c_str(), usage_text().c_str());
    return kExitFailure;
  }
  prepare_console_for_utf8();
  const RunResult result = run_info(options, software_database_locations(), {kMameHashFolder});
  // A report that did not reach its file (a full disk, a closed pipe) is a failure.
  const bool written = std::fwrite(result.output.data(), 1, result.output.size(), stdout) ==
                           result.output.size() &&
                       std::fflush(stdout) == 0 && !std::ferror(stdout);
  std::fwrite(result.errors.data(), 1, result.errors.size(), stderr);
  if (!written) {
    std::fputs("msxdump-info: the report could not be written to standard output.\n", stderr);
    return kExitFailure;
  }
  return result.status;
}
