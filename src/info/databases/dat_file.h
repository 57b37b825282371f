// ROM set DAT files (No-Intro, TOSEC and others) in either of their formats, told apart
// by content: Logiqx XML (<datafile> of <game> or <machine> with <rom name size crc
// sha1 status>) and clrmamepro text (game ( name "..." rom ( name "..." size N crc X
// sha1 Y ) )). The game's name, with its dump flags, is the entry's title.
#pragma once

#include <string>
#include <string_view>

#include "info/databases/database.h"

namespace msxdump::info {

// Reads one DAT file. name gets the header's name, or is left empty when it has none.
// False with a one-line reason when it is neither format, or lists no ROM.
bool parse_dat_file(std::string_view text, SoftwareDatabase& dat, std::string& name, std::string& error);

}  // namespace msxdump::info
