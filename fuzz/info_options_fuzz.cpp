// msxdump-info's command line (parse_arguments) over any arguments.
// Parsing never crashes or leaks, forgets whatever the options held before and is
// deterministic. A refusal says why (quoting the argument as given); an accepted line
// keeps the rules the usage states: --compare takes two images and no database,
// --lookup at least one hash, --report no image, --force only with --extract or --fixdat,
// --extract one image that is not the image itself, standard input ("-") once at most.
// Every argument after "--" is an image, whatever it looks like.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "arguments.h"
#include "fuzz_input.h"
#include "info/command_line.h"

using namespace msxdump::info;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> arguments = split_arguments(data, size);
  Options options;
  std::string error;
  const bool ok = parse_arguments(arguments, options, error);

  Options dirty;
  dirty.images = {"left", "over"};
  dirty.compare = dirty.lookup = dirty.brief = dirty.audit = dirty.force = dirty.json = dirty.no_cache = dirty.help =
      dirty.version = true;
  dirty.database = dirty.mame = dirty.extract = dirty.report = dirty.fixdat = "x";
  dirty.jobs = 7;
  dirty.dats = {"x"};
  std::string error_again;
  if (parse_arguments(arguments, dirty, error_again) != ok || error_again != error || (ok && options != dirty)) {
    fuzz_fail("a parse depends on what the options held before");
  }

  if (!ok) {
    if (error.empty()) fuzz_fail("a refusal without a reason");
    return 0;
  }
  if (options.compare) {
    if (options.images.size() != 2) fuzz_fail("--compare accepted without two images");
    if (!options.database.empty() || !options.mame.empty() || !options.dats.empty()) {
      fuzz_fail("--compare accepted with a database");
    }
  }
  if (options.lookup && (options.images.empty() || options.compare)) fuzz_fail("--lookup accepted without a hash or with --compare");
  if (!options.report.empty() && !options.images.empty()) fuzz_fail("--report accepted with an image");
  if (options.force && options.extract.empty() && options.fixdat.empty()) {
    fuzz_fail("--force accepted without --extract or --fixdat");
  }
  if (options.jobs > kMostJobs) fuzz_fail("--jobs accepted past its bound");
  if (!options.lookup && std::count(options.images.begin(), options.images.end(), "-") > 1) {
    fuzz_fail("standard input accepted twice");
  }
  if (!options.extract.empty()) {
    if (options.images.size() > 1 || options.lookup || options.compare) fuzz_fail("--extract accepted with no single image");
    if (options.report.empty() && options.extract == (options.images.empty() ? kDefaultImage : options.images[0])) {
      fuzz_fail("--extract accepted over the image itself");
    }
  }
  // After "--" every argument is an image: the same line with "--" and one more name
  // after it holds that name last (and the "--" too, when the line had one already).
  if (!options.lookup && options.report.empty() && options.extract.empty() && !options.compare) {
    std::vector<std::string> more = arguments;
    more.push_back("--");
    more.push_back("--help");
    Options with;
    std::string with_error;
    if (!parse_arguments(more, with, with_error)) fuzz_fail("a name after \"--\" was refused");
    if (with.images.empty() || with.images.back() != "--help" || with.help != options.help) {
      fuzz_fail("a name after \"--\" was taken for an option");
    }
  }
  return 0;
}
