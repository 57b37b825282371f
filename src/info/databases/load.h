// Finding and loading the databases there are: openMSX's software databases as openMSX
// finds them (the user's copy, then the system's), MAME's MSX cartridge lists and DAT
// files, merged into one. Each kind is one row of a table: how its files are named, read
// and looked for.
#pragma once

#include <string>
#include <vector>

#include "info/databases/database.h"

namespace msxdump::info {

enum class DatabaseLoad { loaded, missing, broken };

// Loads one file of a database of the kind. When it is missing (cannot be opened) or
// broken, error holds a one-line message naming the file. A file that opens but will
// not read is broken, and is never taken for an empty database. name gets the name the
// file gives itself (a MAME list's, a DAT file's header name), if any.
DatabaseLoad load_database_file(DatabaseKind kind, const std::string& path, SoftwareDatabase& database,
                                std::string& name, std::string& error);

// openMSX's software database (softwaredb.xml) from a file, as load_database_file.
DatabaseLoad load_software_database(const std::string& path, SoftwareDatabase& database,
                                    std::string& error);

// What the command line names; empty or none: look where each database is kept.
struct DatabaseChoice {
  std::string openmsx;            // --db FILE: this softwaredb.xml only
  std::string mame;               // --mame DIR: the lists in this folder only
  std::vector<std::string> dats;  // --dat FILE, any number
};

struct LoadedDatabases {
  SoftwareDatabase database;
  std::vector<std::string> notes;  // for the report: a kind of database that was not found
  std::string warnings;            // for standard error: a found copy that was skipped
};

// Loads every database. A database found by looking that will not be read is skipped
// with one line in warnings; one that is not found is said in notes. False, with a
// one-line error, when a database named on the command line cannot be read.
bool load_databases(const DatabaseChoice& choice, const std::vector<std::string>& openmsx_locations,
                    const std::vector<std::string>& mame_folders, LoadedDatabases& loaded, std::string& error);

}  // namespace msxdump::info
