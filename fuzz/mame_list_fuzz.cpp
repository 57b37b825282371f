// MAME's software list reader over any text.
// Reading never crashes or leaks; a list it reads holds only entries with a SHA-1, in
// hash order, each found by its hash and CRC-32; a chip that belongs to a cartridge of
// several is one of the layout's pieces, with its own hash; two reads of one text agree.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "database_checks.h"
#include "fuzz_input.h"
#include "info/databases/mame_list.h"

using namespace msxdump::info;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  SoftwareDatabase list;
  std::string name;
  std::string error;
  if (!parse_mame_list(text, list, name, error)) {
    check_error_line(error);
    return 0;
  }
  check_database(list);
  for (const RomEntry& rom : list.roms) {
    if (!rom.has_sha1) fuzz_fail("a list entry without a SHA-1 was kept");
    if (rom.database != DatabaseKind::mame) fuzz_fail("a list entry not marked as MAME's");
    if (rom.layout == nullptr) continue;
    const auto& pieces = rom.layout->pieces;
    if (!std::any_of(pieces.begin(), pieces.end(), [&](const CartridgeLayout::Piece& piece) {
          return !piece.reload && piece.hash == rom.hash && piece.name == rom.chip;
        })) {
      fuzz_fail("a chip is not among its cartridge's pieces");
    }
    std::size_t chips = 0;
    for (const auto& piece : pieces) chips += piece.reload ? 0 : 1;
    if (chips < 2) fuzz_fail("a layout of fewer than two chips");
    if (pieces.front().reload) fuzz_fail("a layout that starts with a copy of no chip");
  }
  SoftwareDatabase again;
  std::string name_again;
  if (!parse_mame_list(text, again, name_again, error)) fuzz_fail("a second read of one text failed");
  if (name_again != name) fuzz_fail("two reads of one text name the list differently");
  check_same_database(list, again);
  return 0;
}
