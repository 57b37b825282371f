// Finding and loading the databases. A file that cannot be opened is not there; one that
// opens but will not read is broken, and is never taken for an empty database.
#include "info/databases/load.h"

#include "info/databases/dat_file.h"
#include "info/file_io.h"
#include "info/databases/mame_list.h"

namespace msxdump::info {

namespace {

// The real files are a few MB; anything far larger is no ROM database.
constexpr std::uint32_t kMaxListSize = 64u * 1024 * 1024;

enum class Load { loaded, missing, broken };

const char* kind_words(DatabaseKind kind) {
  switch (kind) {
    case DatabaseKind::openmsx: return "Software database";
    case DatabaseKind::mame: return "MAME software list";
    case DatabaseKind::dat: return "DAT file";
  }
  return "Database";
}

Load load_one(DatabaseKind kind, const std::string& path, LoadedDatabases& loaded, std::string& error) {
  SoftwareDatabase one;
  DatabaseSource source{kind, path, {}, 0};
  if (kind == DatabaseKind::openmsx) {
    const DatabaseLoad load = load_software_database(path, one, error);
    if (load != DatabaseLoad::loaded) return load == DatabaseLoad::missing ? Load::missing : Load::broken;
  } else {
    std::vector<std::uint8_t> bytes;
    std::string reason;
    bool opened = false;
    if (!read_whole_file(path, kMaxListSize, bytes, reason, &opened)) {
      error = std::string(kind_words(kind)) + " " + path + " " + reason + ".";
      return opened ? Load::broken : Load::missing;
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const bool ok = kind == DatabaseKind::mame ? parse_mame_list(text, one, source.name, reason)
                                               : parse_dat_file(text, one, source.name, reason);
    if (!ok) {
      error = std::string(kind_words(kind)) + " " + path + " is not readable: " + reason + ".";
      return Load::broken;
    }
  }
  add_database(loaded.database, std::move(one), std::move(source));
  return Load::loaded;
}

std::string joined(const std::vector<std::string>& items) {
  std::string text;
  for (const auto& item : items) text += (text.empty() ? "" : ", ") + item;
  return text;
}

// The copies found by looking: every one that reads is taken, as openMSX does.
void look_for(DatabaseKind kind, const std::vector<std::string>& paths, LoadedDatabases& loaded, bool& any) {
  for (const auto& path : paths) {
    std::string error;
    const Load load = load_one(kind, path, loaded, error);
    if (load == Load::loaded) any = true;
    if (load == Load::broken) loaded.warnings += "msxdump-info: skipped: " + error + "\n";
  }
}

}  // namespace

bool load_databases(const DatabaseChoice& choice, const std::vector<std::string>& openmsx_locations,
                    const std::vector<std::string>& mame_folders, LoadedDatabases& loaded, std::string& error) {
  loaded = LoadedDatabases{};
  if (!choice.openmsx.empty()) {
    if (load_one(DatabaseKind::openmsx, choice.openmsx, loaded, error) != Load::loaded) return false;
  } else {
    bool any = false;
    look_for(DatabaseKind::openmsx, openmsx_locations, loaded, any);
    if (!any) {
      loaded.notes.push_back("No openMSX software database found (looked for " + joined(openmsx_locations) +
                             "); give one with --db FILE.");
    }
  }

  if (!choice.mame.empty()) {
    bool any = false;
    for (const auto& path : mame_list_files(choice.mame)) {
      const Load load = load_one(DatabaseKind::mame, path, loaded, error);
      if (load == Load::broken) return false;
      if (load == Load::loaded) any = true;
    }
    if (!any) {
      error = "No MAME software list of MSX cartridges in " + choice.mame + " (looked for " +
              joined(mame_list_files(choice.mame)) + ").";
      return false;
    }
    error.clear();
  } else {
    bool any = false;
    std::vector<std::string> paths;
    for (const auto& folder : mame_folders) {
      for (const auto& path : mame_list_files(folder)) paths.push_back(path);
    }
    look_for(DatabaseKind::mame, paths, loaded, any);
    if (!any) {
      loaded.notes.push_back(mame_folders.empty()
                                 ? "No MAME software list found; give the hash folder of a MAME installation "
                                   "with --mame DIR."
                                 : "No MAME software list found (looked in " + joined(mame_folders) +
                                       "); give a folder of them with --mame DIR (Debian: the mame-data package).");
    }
  }

  for (const auto& dat : choice.dats) {
    if (load_one(DatabaseKind::dat, dat, loaded, error) != Load::loaded) return false;
  }
  return true;
}

}  // namespace msxdump::info
