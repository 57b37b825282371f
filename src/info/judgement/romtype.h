// The mapper of a database entry as the name openMSX's -romtype option takes, so that a
// user can paste it into openMSX's command line as it stands.
#pragma once

#include <string>
#include <string_view>

#include "info/databases/database.h"

namespace msxdump::info {

struct RomType {
  // The name for -romtype: openMSX's own spelling ("Page23", "Normal4000", "Mirrored").
  // Empty when the entry names no mapper that could be given (a megarom without a type).
  std::string name;
  // True when the name is not the database's word as it stands: another spelling, an
  // alias resolved, the start address folded in, or no type given at all.
  bool differs_from_database = false;
};

// openMSX reads softwaredb.xml with the same table of names as -romtype, so every word
// of its database resolves; a word this table does not know (a type newer than the
// table) is passed on unchanged. A plain ROM without a type is "Mirrored"; a plain ROM
// of type Normal or Mirrored with a start address carries the address in the name.
RomType openmsx_romtype(const RomEntry& rom);

// The mapper of a MAME software list entry (its slot feature) by openMSX's name. A plain
// ROM (no slot, or "nomapper") is "Mirrored", as openMSX treats a plain ROM it knows no
// more of; the SRAM types take their size from the entry's sram data area. A slot with
// no openMSX -romtype (a sound or disk cartridge, which openMSX runs as an extension)
// gives an empty name and no_equivalent; a slot this table does not know gives an empty
// name and unknown_slot.
struct MameRomType {
  std::string name;
  bool no_equivalent = false;
  bool unknown_slot = false;
};
MameRomType mame_romtype(const RomEntry& rom);

// Whether two -romtype names mean the same banking: equal names, or two plain ROMs
// (Mirrored, Normal and Page types differ only in where the ROM sits).
bool same_mapper(std::string_view a, std::string_view b);

// openMSX's own spelling of a ROM type name or alias, looked up without regard to case;
// empty when the name is not one it takes.
std::string_view canonical_romtype(std::string_view name);

}  // namespace msxdump::info
