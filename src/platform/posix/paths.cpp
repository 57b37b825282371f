// Maps "X:\NAME" names onto the drive table, leaving every other path alone, and holds
// each drive letter to the volume that it named first (see paths.h).
#include "paths.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cctype>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <unistd.h>

#include "drives.h"

namespace msxdump::posix {
namespace {

struct Pin {
  std::string directory;  // the table's directory when the volume was pinned
  int fd = -1;            // its root, held for the life of the process
  dev_t device = 0;
  ino_t inode = 0;
  std::string folder;     // how its names are reached
};

std::mutex g_pin_mutex;
std::map<char, Pin> g_pins;

int open_root(const std::string& directory) {
#if defined(O_PATH)
  return ::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
#else
  return ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#endif
}

// The device and inode of a folder. On Linux they come from what the kernel holds
// already: asking the file system would cost a round trip to the device at every open.
bool identify_folder(const std::string& directory, struct stat& st) {
#if defined(__linux__) && defined(AT_STATX_DONT_SYNC) && defined(STATX_INO)
  struct statx sx {};
  if (::statx(AT_FDCWD, directory.c_str(), AT_STATX_DONT_SYNC, STATX_TYPE | STATX_INO, &sx) == 0 &&
      (sx.stx_mask & (STATX_TYPE | STATX_INO)) == (STATX_TYPE | STATX_INO)) {
    st.st_dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    st.st_ino = sx.stx_ino;
    st.st_mode = sx.stx_mode;
    return S_ISDIR(st.st_mode);
  }
#endif
  return ::stat(directory.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Paths through the held root reach the pinned volume alone; where /proc is missing,
// the directory itself serves, after the identity check.
std::string through_descriptor(const Pin& pin) {
  const std::string link = "/proc/self/fd/" + std::to_string(pin.fd);
  struct stat st {};
  if (::stat(link.c_str(), &st) == 0 && st.st_dev == pin.device && st.st_ino == pin.inode) return link;
  return pin.directory;
}

// The folder through which a drive's names are reached, or empty with the reason.
std::optional<std::string> drive_folder(const Drive& drive, DWORD& error) {
  const std::lock_guard lock(g_pin_mutex);
  struct stat now {};
  const bool present = identify_folder(drive.directory, now);
  auto pin = g_pins.find(drive.letter);
  if (pin == g_pins.end() || pin->second.directory != drive.directory) {
    // First look, or the table now puts the letter elsewhere: what is there now is the
    // drive's volume. A missing folder pins nothing, and its names fail as missing.
    if (pin != g_pins.end()) {
      ::close(pin->second.fd);
      g_pins.erase(pin);
    }
    if (!present) return drive.directory;
    const int fd = open_root(drive.directory);
    struct stat held {};
    if (fd < 0 || ::fstat(fd, &held) != 0) {
      if (fd >= 0) ::close(fd);
      return drive.directory;
    }
    Pin made{drive.directory, fd, held.st_dev, held.st_ino, {}};
    made.folder = through_descriptor(made);
    pin = g_pins.emplace(drive.letter, std::move(made)).first;
  }
  if (!present || now.st_dev != pin->second.device || now.st_ino != pin->second.inode) {
    error = ERROR_NOT_READY;
    return std::nullopt;
  }
  return pin->second.folder;
}

}  // namespace

std::optional<std::string> native_path(const char* name, DWORD* error) {
  DWORD reason = ERROR_PATH_NOT_FOUND;
  const auto refuse = [&]() -> std::optional<std::string> {
    if (error != nullptr) *error = reason;
    return std::nullopt;
  };
  if (name == nullptr) return refuse();
  const std::string text(name);
  // Only "X:", "X:\..." and "X:/..." name a drive; "d:x.rom" is an ordinary file name.
  const bool drive_form = text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) &&
                          text[1] == ':' &&
                          (text.size() == 2 || text[2] == '\\' || text[2] == '/');
  if (!drive_form) return text;

  const auto drive = find_drive(text[0]);
  if (!drive) return refuse();
  auto folder = drive_folder(*drive, reason);
  if (!folder) return refuse();
  std::string rest = text.substr(2);
  for (char& c : rest) {
    if (c == '\\') c = '/';
  }
  while (!rest.empty() && rest.front() == '/') rest.erase(rest.begin());
  std::string path = *folder;
  if (path.empty() || path.back() != '/') path += '/';
  return path + rest;
}

void forget_pinned_volumes() {
  const std::lock_guard lock(g_pin_mutex);
  for (auto& [letter, pin] : g_pins) ::close(pin.fd);
  g_pins.clear();
}

}  // namespace msxdump::posix
