// What msxdump-info needs of the host besides files: where openMSX keeps its software
// database, and a console that shows UTF-8 text.
#pragma once

#include <string>
#include <vector>

namespace msxdump::info {

// The places to look for softwaredb.xml, the user's own copy first.
std::vector<std::string> software_database_locations();

// Makes a console on standard output show the UTF-8 that the report prints; output to a
// file or pipe is left alone.
void prepare_console_for_utf8();

}  // namespace msxdump::info
