// Where openMSX keeps softwaredb.xml on Linux and other POSIX systems: the user's
// ~/.openMSX/share, then the system's shared data of a packaged or a locally built install.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "info/mame_list.h"
#include "info/system.h"

namespace msxdump::info {

namespace {

std::string home_folder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return home;
  const passwd* entry = ::getpwuid(::getuid());
  return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

}  // namespace

std::vector<std::string> mame_hash_folders() { return {kMameHashFolder}; }

std::vector<std::string> software_database_locations() {
  std::vector<std::string> locations;
  const std::string home = home_folder();
  if (!home.empty()) locations.push_back(home + "/.openMSX/share/softwaredb.xml");
  locations.push_back("/usr/share/openmsx/softwaredb.xml");
  locations.push_back("/usr/local/share/openmsx/softwaredb.xml");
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
