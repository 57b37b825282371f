// openMSX's softwaredb.xml reader over any text.
// Reading never crashes or leaks; a database it reads holds only entries with a SHA-1,
// in hash order, each found by its hash; two reads of one text agree; a second copy of
// the database, added after the first as openMSX's copies are, takes no entry again.
#include <cstdint>
#include <string>
#include <string_view>

#include "database_checks.h"
#include "fuzz_input.h"
#include "info/databases/softwaredb.h"

using namespace msxdump::info;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  SoftwareDatabase database;
  std::string error;
  if (!parse_software_database(text, database, error)) {
    check_error_line(error);
    return 0;
  }
  check_database(database);
  for (const RomEntry& rom : database.roms) {
    if (!rom.has_sha1) fuzz_fail("a softwaredb entry without a SHA-1 was kept");
  }
  SoftwareDatabase again;
  if (!parse_software_database(text, again, error)) fuzz_fail("a second read of one text failed");
  check_same_database(database, again);

  SoftwareDatabase merged;
  add_database(merged, std::move(database), {DatabaseKind::openmsx, "user", {}, 0});
  const std::size_t first = merged.roms.size();
  add_database(merged, std::move(again), {DatabaseKind::openmsx, "system", {}, 0});
  if (merged.roms.size() != first) fuzz_fail("a second openMSX copy took an entry that the first holds");
  check_database(merged);
  return 0;
}
