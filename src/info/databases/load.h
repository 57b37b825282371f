// Every database there is, merged: openMSX's software databases as openMSX finds them
// (the user's copy, then the system's), MAME's MSX cartridge lists and DAT files.
#pragma once

#include <string>
#include <vector>

#include "info/databases/database.h"

namespace msxdump::info {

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
