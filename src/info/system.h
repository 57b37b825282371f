// What msxdump-info needs of the host besides reading and writing files: where openMSX
// keeps its software database, whether two names lead to one file, and a console that
// shows UTF-8 text.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace msxdump::info {

// The places to look for softwaredb.xml, the user's own copy first.
std::vector<std::string> software_database_locations();

// The folders of MAME's hash files to look in when no --mame is given: where Debian's
// mame-data puts them; none on Windows, where MAME lives wherever it was unpacked.
std::vector<std::string> mame_hash_folders();

// True when both names lead to one existing file, whatever the names: a link, another
// spelling of the path or a second hard link all count. Files are told apart by what
// the system knows them by (device and inode; on Windows the volume and file index).
bool same_existing_file(const std::string& a, const std::string& b);

// Whether the stream is a terminal (a console on Windows), where a progress line may be
// drawn; a file, a pipe or the null device is not.
bool is_terminal(std::FILE* stream);

// Makes a console on standard output show the UTF-8 that the report prints; output to a
// file or pipe is left alone.
void prepare_console_for_utf8();

// Writes UTF-8 text to standard output or standard error and flushes it; false when not
// all of it arrived. A Windows console gets it as UTF-16 through the console's own
// call, which shows every letter whatever the console's code page; a file or a pipe
// gets the UTF-8 bytes.
bool write_text(std::FILE* stream, const std::string& text);

}  // namespace msxdump::info
