// The names of the files a run writes, formed from the text alone (both '/' and '\'
// end a folder): the image's incomplete form, the numbered forms used when a name is
// taken, and the current folder that the report records.
#pragma once

#include <string>

// The names an image may be saved under: the one asked for, its incomplete form and the
// numbered forms used when a name is taken, all in the same folder.

// "a/b.rom" -> "a/b.incomplete.rom"; a name without an extension gets it at the end:
// "a/b" -> "a/b.incomplete". A leading dot starts no extension (".rom" -> ".rom.incomplete").
std::string incomplete_name(const std::string& path);

// "a/b.rom", 1 -> "a/b.1.rom"; "a/b", 2 -> "a/b.2".
std::string numbered_name(const std::string& path, int number);

// The last part of a path, after the last '/' or '\'.
std::string file_part(const std::string& path);

// The current folder, of any length; empty when the system cannot tell.
std::string current_folder();
