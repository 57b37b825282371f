// MAME's software lists of MSX cartridges (msx1_cart.xml, msx2_cart.xml): each
// <software> has a <description> (the title), <year> and <publisher>, and one or more
// <part>s with the mapper as <feature name="slot" value="..."/> and a <dataarea
// name="rom"> of <rom> elements with size, crc, sha1 and perhaps status="baddump".
// Save-RAM and other data areas hold no dump and are passed over, as are roms marked
// status="nodump", which have no hash.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "info/databases/database.h"

namespace msxdump::info {

// Reads one list. False with a one-line reason when it is not XML or not a software list.
bool parse_mame_list(std::string_view xml, SoftwareDatabase& list, std::string& list_name, std::string& error);

// The files of MAME's MSX cartridge lists in a folder of MAME hash files, whether there
// or not: a list that cannot be opened is not there.
std::vector<std::string> mame_list_files(const std::string& folder);

// Where Debian's mame-data installs MAME's hash files.
constexpr char kMameHashFolder[] = "/usr/share/games/mame/hash";

}  // namespace msxdump::info
