// The mapper of a database entry as the name openMSX's -romtype option takes, so that a
// user can paste it into openMSX's command line as it stands.
#pragma once

#include <string>
#include <string_view>

#include "info/database.h"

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

// openMSX's own spelling of a ROM type name or alias, looked up without regard to case;
// empty when the name is not one it takes.
std::string_view canonical_romtype(std::string_view name);

}  // namespace msxdump::info
