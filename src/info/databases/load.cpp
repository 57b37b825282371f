// Finding and loading the databases, kind by kind from one table.
#include "info/databases/load.h"

#include <new>

#include "host/shown_text.h"
#include "info/databases/dat_file.h"
#include "info/databases/mame_list.h"
#include "info/databases/softwaredb.h"
#include "info/file_io.h"

namespace msxdump::info {

namespace {

// The real files are a few MB; anything far larger is no ROM database.
constexpr std::uint32_t kMaxDatabaseSize = 64u * 1024 * 1024;

std::string joined(const std::vector<std::string>& items) {
  std::string text;
  for (const auto& item : items) text += (text.empty() ? "" : ", ") + item;
  return text;
}

// Reads the text of one file into database, and name from the file. False with what is
// wrong, as it follows the file's path in a message ("is not readable XML: line 2...").
using Reader = bool (*)(std::string_view text, SoftwareDatabase& database, std::string& name, std::string& fault);

// The files of the kind in a place that is named or looked in.
using FilesIn = std::vector<std::string> (*)(const std::string& place);

// The note for the report when no copy was found in any of the places looked in.
using NoneFound = std::string (*)(const std::vector<std::string>& places);

struct DatabaseFormat {
  DatabaseKind kind;
  const char* words;  // how a message names one file of it
  Reader read;
  // A place is a folder of files (MAME's hash folder holds the lists), which names them
  // thus in a message; null: a place is the file itself.
  const char* folder_of;
  FilesIn files_in;
  NoneFound none_found;  // null: never looked for, only named
};

bool read_softwaredb(std::string_view text, SoftwareDatabase& database, std::string&, std::string& fault) {
  if (!parse_software_database(text, database, fault)) {
    fault = "is not readable XML: " + fault;
    return false;
  }
  if (database.roms.empty()) {
    fault = "lists no ROM dumps";
    return false;
  }
  return true;
}

template <bool (*parse)(std::string_view, SoftwareDatabase&, std::string&, std::string&)>
bool read_list(std::string_view text, SoftwareDatabase& database, std::string& name, std::string& fault) {
  if (parse(text, database, name, fault)) return true;
  fault = "is not readable: " + fault;
  return false;
}

std::vector<std::string> the_file(const std::string& place) { return {place}; }

std::string no_softwaredb(const std::vector<std::string>& places) {
  return "No openMSX software database found (looked for " + joined(places) + "); give one with --db FILE.";
}

std::string no_mame_list(const std::vector<std::string>& folders) {
  return folders.empty() ? "No MAME software list found; give the hash folder of a MAME installation "
                           "with --mame DIR."
                         : "No MAME software list found (looked in " + joined(folders) +
                               "); give a folder of them with --mame DIR (Debian: the mame-data package).";
}

// In the order they are read, and their dumps listed.
constexpr DatabaseFormat kFormats[] = {
    {DatabaseKind::openmsx, "Software database", read_softwaredb, nullptr, the_file, no_softwaredb},
    {DatabaseKind::mame, "MAME software list", read_list<parse_mame_list>, "MAME software list of MSX cartridges",
     mame_list_files, no_mame_list},
    {DatabaseKind::dat, "DAT file", read_list<parse_dat_file>, nullptr, the_file, nullptr},
};

const DatabaseFormat& format_of(DatabaseKind kind) {
  for (const auto& format : kFormats) {
    if (format.kind == kind) return format;
  }
  return kFormats[0];
}

DatabaseLoad load_file(const DatabaseFormat& format, const std::string& path, SoftwareDatabase& database,
                       std::string& name, std::string& error) {
  std::vector<std::uint8_t> bytes;
  std::string reason;
  bool opened = false;
  if (!read_whole_file(path, kMaxDatabaseSize, bytes, reason, &opened)) {
    error = std::string(format.words) + " " + shown_text(path) + " " + shown_text(reason) + ".";
    return opened ? DatabaseLoad::broken : DatabaseLoad::missing;
  }
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!format.read(text, database, name, reason)) {
    error = std::string(format.words) + " " + shown_text(path) + " " + shown_text(reason) + ".";
    return DatabaseLoad::broken;
  }
  return DatabaseLoad::loaded;
}

// A file within the size limit whose entries take more memory than there is ends the
// loading with its name, whether it was named or found: the databases are then not all
// there, and an answer from the rest could mislead.
struct OutOfMemory {
  std::string message;
};

DatabaseLoad add_file(const DatabaseFormat& format, const std::string& path, LoadedDatabases& loaded,
                      std::string& error);

DatabaseLoad add_file_or_throw(const DatabaseFormat& format, const std::string& path, LoadedDatabases& loaded,
                               std::string& error) {
  try {
    return add_file(format, path, loaded, error);
  } catch (const std::bad_alloc&) {
    loaded.database = SoftwareDatabase{};  // no table half merged is left behind
    throw OutOfMemory{std::string(format.words) + " " + shown_text(path) +
                      " cannot be read: there is not enough memory for its entries."};
  }
}

DatabaseLoad add_file(const DatabaseFormat& format, const std::string& path, LoadedDatabases& loaded,
                      std::string& error) {
  SoftwareDatabase one;
  DatabaseSource source{format.kind, path, {}, 0};
  const DatabaseLoad load = load_file(format, path, one, source.name, error);
  if (load != DatabaseLoad::loaded) return load;
  for (const auto& entry : one.left_out) {
    loaded.warnings += "msxdump-info: " + std::string(format.words) + " " + shown_text(path) + ": left out " +
                       shown_text(entry) + ".\n";
  }
  add_database(loaded.database, std::move(one), std::move(source));
  return load;
}

// A place named on the command line must give what it names: a file must read, a
// folder must hold at least one list, and every one there must read.
bool add_named(const DatabaseFormat& format, const std::string& place, LoadedDatabases& loaded, std::string& error) {
  const std::vector<std::string> files = format.files_in(place);
  const bool folder = format.folder_of != nullptr;
  bool any = false;
  for (const auto& path : files) {
    const DatabaseLoad load = add_file_or_throw(format, path, loaded, error);
    if (load == DatabaseLoad::broken || (load == DatabaseLoad::missing && !folder)) return false;
    if (load == DatabaseLoad::loaded) any = true;
  }
  if (!any) {
    error = std::string("No ") + format.folder_of + " in " + shown_text(place) + " (looked for " + shown_text(joined(files)) + ").";
    return false;
  }
  error.clear();
  return true;
}

// The copies found by looking: every one that reads is taken, as openMSX does.
void look_for(const DatabaseFormat& format, const std::vector<std::string>& places, LoadedDatabases& loaded) {
  bool any = false;
  for (const auto& place : places) {
    for (const auto& path : format.files_in(place)) {
      std::string error;
      const DatabaseLoad load = add_file_or_throw(format, path, loaded, error);
      if (load == DatabaseLoad::loaded) any = true;
      if (load == DatabaseLoad::broken) loaded.warnings += "msxdump-info: skipped: " + error + "\n";
    }
  }
  if (!any) loaded.notes.push_back(format.none_found(places));
}

bool load_each(const DatabaseChoice& choice, const std::vector<std::string>& openmsx_locations,
               const std::vector<std::string>& mame_folders, LoadedDatabases& loaded, std::string& error) {
  for (const auto& format : kFormats) {
    std::vector<std::string> named;
    const std::vector<std::string>* places = nullptr;
    switch (format.kind) {
      case DatabaseKind::openmsx:
        if (!choice.openmsx.empty()) named.push_back(choice.openmsx);
        places = &openmsx_locations;
        break;
      case DatabaseKind::mame:
        if (!choice.mame.empty()) named.push_back(choice.mame);
        places = &mame_folders;
        break;
      case DatabaseKind::dat: named = choice.dats; break;
    }
    for (const auto& place : named) {
      if (!add_named(format, place, loaded, error)) return false;
    }
    if (named.empty() && format.none_found != nullptr) look_for(format, *places, loaded);
  }
  return true;
}

}  // namespace

DatabaseLoad load_database_file(DatabaseKind kind, const std::string& path, SoftwareDatabase& database,
                                std::string& name, std::string& error) {
  return load_file(format_of(kind), path, database, name, error);
}

DatabaseLoad load_software_database(const std::string& path, SoftwareDatabase& database,
                                    std::string& error) {
  std::string name;
  return load_database_file(DatabaseKind::openmsx, path, database, name, error);
}

bool load_databases(const DatabaseChoice& choice, const std::vector<std::string>& openmsx_locations,
                    const std::vector<std::string>& mame_folders, LoadedDatabases& loaded, std::string& error) {
  loaded = LoadedDatabases{};
  try {
    return load_each(choice, openmsx_locations, mame_folders, loaded, error);
  } catch (const OutOfMemory& out_of_memory) {
    loaded = LoadedDatabases{};
    error = out_of_memory.message;
    return false;
  }
}

}  // namespace msxdump::info
