// The DAT file reader, Logiqx XML and clrmamepro text, over any text.
// Reading never crashes or leaks; a file it reads lists at least one entry, each with a
// SHA-1 or a CRC-32, in hash order and found by its hashes; two reads of one text agree.
#include <cstdint>
#include <string>
#include <string_view>

#include "database_checks.h"
#include "fuzz_input.h"
#include "info/databases/dat_file.h"

using namespace msxdump::info;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  SoftwareDatabase dat;
  std::string name;
  std::string error;
  if (!parse_dat_file(text, dat, name, error)) {
    check_error_line(error);
    return 0;
  }
  if (dat.roms.empty()) fuzz_fail("a DAT file read with no entry");
  check_database(dat);
  SoftwareDatabase again;
  std::string name_again;
  if (!parse_dat_file(text, again, name_again, error)) fuzz_fail("a second read of one text failed");
  if (name_again != name) fuzz_fail("two reads of one text name the file differently");
  check_same_database(dat, again);
  return 0;
}
