// Drive letters on a POSIX system.
//
// MSXDUMP_DRIVES, when set, is the whole table ("E=/media/stick;F=/mnt/dev,fixed").
// Otherwise C is the root file system and the letters from D upward go to the mounted
// removable volumes (a block device that sysfs reports removable or attached over USB),
// ordered by mount point so that a letter stays put while the same volumes are mounted.
#include "drives.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "handles.h"

namespace msxdump::posix {
namespace {

std::string last_component(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

UINT parse_type(const std::string& suffix) {
  if (suffix.empty() || suffix == "removable") return DRIVE_REMOVABLE;
  if (suffix == "fixed") return DRIVE_FIXED;
  if (suffix == "cdrom") return DRIVE_CDROM;
  if (suffix == "remote") return DRIVE_REMOTE;
  return DRIVE_UNKNOWN;
}

bool is_octal(char c) { return c >= '0' && c <= '7'; }

// Undoes the octal escapes (\040 for a space) of /proc/self/mountinfo.
std::string unescape_octal(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size() && is_octal(text[i + 1]) &&
        is_octal(text[i + 2]) && is_octal(text[i + 3])) {
      out += static_cast<char>(std::strtol(text.substr(i + 1, 3).c_str(), nullptr, 8));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Undoes the hexadecimal escapes (\x20 for a space) of /dev/disk/by-label names.
std::string unescape_hex(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
      out += static_cast<char>(std::strtol(text.substr(i + 2, 2).c_str(), nullptr, 16));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string real_path(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

bool read_flag(const std::string& file) {
  std::ifstream in(file);
  int value = 0;
  return (in >> value) && value != 0;
}

// A block device counts as removable when sysfs says so of it or of its disk (for a
// partition), or when it hangs off a USB bus, as card readers and dump devices do.
bool is_removable_block_device(const std::string& source) {
  struct stat st {};
  if (::stat(source.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) return false;
  const std::string sys = real_path("/sys/dev/block/" + std::to_string(major(st.st_rdev)) + ":" +
                                    std::to_string(minor(st.st_rdev)));
  if (sys.empty()) return false;
  if (sys.find("/usb") != std::string::npos) return true;
  return read_flag(sys + "/removable") || read_flag(sys + "/../removable");
}

std::string label_of_device(const std::string& source) {
  const std::string device = real_path(source);
  if (device.empty()) return {};
  DIR* dir = ::opendir("/dev/disk/by-label");
  if (dir == nullptr) return {};
  std::string label;
  while (dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    if (real_path(std::string("/dev/disk/by-label/") + entry->d_name) == device) {
      label = unescape_hex(entry->d_name);
      break;
    }
  }
  ::closedir(dir);
  return label;
}

std::vector<Drive> mounted_drives() {
  std::vector<Drive> removable;
  std::ifstream in("/proc/self/mountinfo");
  std::string line;
  while (std::getline(in, line)) {
    // id parent major:minor root mount-point options [optional...] - fstype source super
    std::istringstream fields(line);
    std::string id, parent, numbers, root, mount_point, word;
    fields >> id >> parent >> numbers >> root >> mount_point;
    while (fields >> word && word != "-") {
    }
    std::string fstype, source;
    fields >> fstype >> source;
    if (source.rfind("/dev/", 0) != 0 || !is_removable_block_device(source)) continue;
    Drive drive;
    drive.directory = unescape_octal(mount_point);
    drive.type = DRIVE_REMOVABLE;
    drive.label = last_component(drive.directory);
    drive.device = source;
    removable.push_back(drive);
  }
  std::sort(removable.begin(), removable.end(),
            [](const Drive& a, const Drive& b) { return a.directory < b.directory; });

  std::vector<Drive> table;
  table.push_back(Drive{'C', "/", DRIVE_FIXED, "", ""});
  char letter = 'D';
  for (Drive& drive : removable) {
    if (letter > 'Z') break;
    drive.letter = letter++;
    table.push_back(drive);
  }
  return table;
}

}  // namespace

std::vector<Drive> parse_drive_setting(const std::string& setting) {
  std::vector<Drive> table;
  std::istringstream entries(setting);
  std::string entry;
  while (std::getline(entries, entry, ';')) {
    const auto equals = entry.find('=');
    if (equals != 1 || !std::isalpha(static_cast<unsigned char>(entry[0]))) continue;
    std::string path = entry.substr(2);
    std::string suffix;
    if (const auto comma = path.rfind(','); comma != std::string::npos) {
      suffix = path.substr(comma + 1);
      path.erase(comma);
    }
    const UINT type = parse_type(suffix);
    if (path.empty() || type == DRIVE_UNKNOWN) continue;
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(entry[0])));
    std::erase_if(table, [letter](const Drive& d) { return d.letter == letter; });
    table.push_back(Drive{letter, path, type, last_component(path), ""});
  }
  return table;
}

std::string drive_label(const Drive& drive) {
  if (!drive.device.empty()) {
    std::string label = label_of_device(drive.device);
    if (!label.empty()) return label;
  }
  return drive.label;
}

std::vector<Drive> current_drives() {
  if (const char* setting = std::getenv("MSXDUMP_DRIVES")) return parse_drive_setting(setting);
  return mounted_drives();
}

std::optional<Drive> find_drive(char letter) {
  letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  for (const Drive& drive : current_drives()) {
    if (drive.letter == letter) return drive;
  }
  return std::nullopt;
}

char root_path_letter(const char* root_path) {
  if (root_path == nullptr || !std::isalpha(static_cast<unsigned char>(root_path[0])) ||
      root_path[1] != ':')
    return 0;
  const char* rest = root_path + 2;
  if ((rest[0] == '\\' || rest[0] == '/')) ++rest;
  if (rest[0] != '\0') return 0;
  return static_cast<char>(std::toupper(static_cast<unsigned char>(root_path[0])));
}

}  // namespace msxdump::posix

using msxdump::posix::find_drive;
using msxdump::posix::root_path_letter;

DWORD GetLogicalDrives() {
  DWORD mask = 0;
  for (const auto& drive : msxdump::posix::current_drives()) {
    mask |= DWORD{1} << (drive.letter - 'A');
  }
  return mask;
}

UINT GetDriveTypeA(LPCSTR root_path) {
  const char letter = root_path_letter(root_path);
  if (letter == 0) return DRIVE_NO_ROOT_DIR;
  const auto drive = find_drive(letter);
  return drive ? drive->type : DRIVE_NO_ROOT_DIR;
}

BOOL GetVolumeInformationA(LPCSTR root_path, LPSTR volume_name, DWORD volume_name_size,
                           LPDWORD serial_number, LPDWORD max_component_length,
                           LPDWORD file_system_flags, LPSTR file_system_name,
                           DWORD file_system_name_size) {
  const char letter = root_path_letter(root_path);
  const auto drive = letter != 0 ? find_drive(letter) : std::nullopt;
  struct stat st {};
  if (!drive || ::stat(drive->directory.c_str(), &st) != 0) return FALSE;

  const auto copy_text = [](const std::string& text, LPSTR out, DWORD size) {
    if (out == nullptr || size == 0) return;
    const std::size_t n = std::min<std::size_t>(text.size(), size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
  };
  copy_text(msxdump::posix::drive_label(*drive), volume_name, volume_name_size);
  if (serial_number != nullptr) *serial_number = static_cast<DWORD>(st.st_dev);
  if (max_component_length != nullptr) *max_component_length = 255;
  if (file_system_flags != nullptr) *file_system_flags = 0;
  copy_text("", file_system_name, file_system_name_size);
  return TRUE;
}
