// Where openMSX keeps softwaredb.xml on Linux and other POSIX systems: the user's
// ~/.openMSX/share, then the system's shared data of a packaged or a locally built install,
// each replaced by the folder openMSX's own variable names when it is set.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "info/databases/mame_list.h"
#include "info/system.h"

namespace msxdump::info {

namespace {

std::string home_folder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return home;
  const passwd* entry = ::getpwuid(::getuid());
  return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

bool is_terminal(std::FILE* stream) { return ::isatty(::fileno(stream)) == 1; }

std::vector<std::string> mame_hash_folders() { return {kMameHashFolder}; }

// openMSX takes its user's data from $OPENMSX_USER_DATA and its own from
// $OPENMSX_SYSTEM_DATA when they are set, and only then from the usual places: a
// personal copy elsewhere is not read, as openMSX would not read it either.
std::vector<std::string> software_database_locations() {
  std::vector<std::string> locations;
  const std::string user = environment("OPENMSX_USER_DATA");
  const std::string home = home_folder();
  if (!user.empty()) {
    locations.push_back(user + "/softwaredb.xml");
  } else if (!home.empty()) {
    locations.push_back(home + "/.openMSX/share/softwaredb.xml");
  }
  const std::string system = environment("OPENMSX_SYSTEM_DATA");
  if (!system.empty()) {
    locations.push_back(system + "/softwaredb.xml");
  } else {
    locations.push_back("/usr/share/openmsx/softwaredb.xml");
    locations.push_back("/usr/local/share/openmsx/softwaredb.xml");
  }
  return locations;
}

bool same_existing_file(const std::string& a, const std::string& b) {
  struct stat first {}, second {};
  if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Terminals here take UTF-8 as it is.
void prepare_console_for_utf8() {}

bool write_text(std::FILE* stream, const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), stream) == text.size() && std::fflush(stream) == 0 &&
         !std::ferror(stream);
}

}  // namespace msxdump::info
