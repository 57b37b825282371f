// Drive letters on a POSIX system.
//
// MSXDUMP_DRIVES, when set, is the whole table ("E=/media/stick;F=/mnt/dev,fixed").
// Otherwise C is the root file system and the letters from D upward go to the mounted
// removable volumes (a block device that sysfs reports removable or attached over USB).
// The volumes present at the first look take their letters in the order of their mount
// points; from then on a volume keeps its letter for the life of the process, as drive
// letters do on Windows, and a letter once given is never given to another volume.
#include "drives.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <unistd.h>

#include "handles.h"
#include "paths.h"
#include "last_error.h"

namespace msxdump::posix {
namespace {

std::string last_component(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string trimmed(const std::string& text) {
  const auto is_space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  auto begin = text.begin();
  auto end = text.end();
  while (begin != end && is_space(*begin)) ++begin;
  while (end != begin && is_space(*(end - 1))) --end;
  return std::string(begin, end);
}

UINT parse_type(std::string suffix) {
  for (char& c : suffix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (suffix == "removable") return DRIVE_REMOVABLE;
  if (suffix == "fixed") return DRIVE_FIXED;
  if (suffix == "cdrom") return DRIVE_CDROM;
  if (suffix == "remote") return DRIVE_REMOTE;
  return DRIVE_UNKNOWN;
}

std::mutex g_state_mutex;
SystemRoots g_roots;
// Mounted volumes seen so far, by identity, with their letters; and every letter given.
std::map<std::string, char> g_volume_letters;
std::uint32_t g_letters_given = 0;
// The MSXDUMP_DRIVES problems already told.
std::set<std::string> g_told_problems;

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

// A "/dev/..." name as it lives under the dev root.
std::string under_dev_root(const std::string& source, const SystemRoots& roots) {
  return roots.dev + source.substr(4);
}

// The sysfs node of a block device, by the numbers that mountinfo gives for the mounted
// file system, else by the numbers of the source's device node.
std::string sysfs_node(const std::string& numbers, const std::string& source,
                       const SystemRoots& roots) {
  const std::string block = roots.sys + "/dev/block/";
  if (numbers.rfind("0:", 0) != 0) {
    std::string node = real_path(block + numbers);
    if (!node.empty()) return node;
  }
  struct stat st {};
  if (::stat(under_dev_root(source, roots).c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) return {};
  return real_path(block + std::to_string(major(st.st_rdev)) + ":" +
                   std::to_string(minor(st.st_rdev)));
}

// A block device counts as removable when sysfs says so of it or of its disk (for a
// partition), or when it hangs off a USB bus, as card readers and dump devices do.
bool is_removable_block_device(const std::string& numbers, const std::string& source,
                               const SystemRoots& roots) {
  const std::string sys = sysfs_node(numbers, source, roots);
  if (sys.empty()) return false;
  if (sys.find("/usb", sys.find("/devices/")) != std::string::npos) return true;
  return read_flag(sys + "/removable") || read_flag(sys + "/../removable");
}

std::string label_of_device(const std::string& source) {
  SystemRoots roots;
  {
    const std::lock_guard lock(g_state_mutex);
    roots = g_roots;
  }
  const std::string device = real_path(under_dev_root(source, roots));
  if (device.empty()) return {};
  const std::string by_label = roots.dev + "/disk/by-label/";
  DIR* dir = ::opendir(by_label.c_str());
  if (dir == nullptr) return {};
  std::string label;
  while (dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    if (real_path(by_label + entry->d_name) == device) {
      label = unescape_hex(entry->d_name);
      break;
    }
  }
  ::closedir(dir);
  return label;
}

struct Volume {
  std::string identity;  // mount id, device numbers, mount point and source
  Drive drive;
};

// The mounted removable volumes in mount point order; none when the mount table cannot
// be read at all.
std::optional<std::vector<Volume>> mounted_removable_volumes(const SystemRoots& roots) {
  std::vector<Volume> removable;
  std::ifstream in(roots.proc + "/self/mountinfo");
  if (!in.is_open()) return std::nullopt;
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
    if (source.rfind("/dev/", 0) != 0 || !is_removable_block_device(numbers, source, roots))
      continue;
    Volume volume;
    volume.identity = id + ' ' + numbers + ' ' + mount_point + ' ' + source;
    volume.drive.directory = unescape_octal(mount_point);
    volume.drive.type = DRIVE_REMOVABLE;
    volume.drive.label = last_component(volume.drive.directory);
    volume.drive.device = source;
    removable.push_back(std::move(volume));
  }
  std::sort(removable.begin(), removable.end(), [](const Volume& a, const Volume& b) {
    return a.drive.directory < b.drive.directory;
  });
  return removable;
}

std::vector<Drive> mounted_drives() {
  const std::lock_guard lock(g_state_mutex);
  std::vector<Drive> table;
  table.push_back(Drive{'C', "/", DRIVE_FIXED, "", ""});
  // Without a mount table no drive shows, yet no volume is taken for gone either.
  auto found = mounted_removable_volumes(g_roots);
  if (!found) return table;
  std::vector<Volume>& volumes = *found;

  // A volume no longer mounted loses its letter for good.
  std::erase_if(g_volume_letters, [&volumes](const auto& known) {
    return std::none_of(volumes.begin(), volumes.end(),
                        [&known](const Volume& v) { return v.identity == known.first; });
  });

  for (Volume& volume : volumes) {
    auto known = g_volume_letters.find(volume.identity);
    if (known == g_volume_letters.end()) {
      char letter = 'D';
      while (letter <= 'Z' && (g_letters_given & (std::uint32_t{1} << (letter - 'A'))) != 0) ++letter;
      if (letter > 'Z') continue;  // every letter is taken
      g_letters_given |= std::uint32_t{1} << (letter - 'A');
      known = g_volume_letters.emplace(volume.identity, letter).first;
    }
    volume.drive.letter = known->second;
    table.push_back(std::move(volume.drive));
  }
  std::sort(table.begin(), table.end(),
            [](const Drive& a, const Drive& b) { return a.letter < b.letter; });
  return table;
}

// Names each problem of the setting on stderr, once per process.
void tell_setting_problems(const std::vector<std::string>& problems) {
  const std::lock_guard lock(g_state_mutex);
  for (const std::string& problem : problems) {
    if (g_told_problems.insert(problem).second) {
      std::fprintf(stderr, "MSXDUMP_DRIVES: %s\n", problem.c_str());
    }
  }
}

}  // namespace

std::vector<Drive> parse_drive_setting(const std::string& setting,
                                       std::vector<std::string>* problems) {
  std::vector<Drive> table;
  std::map<char, std::string> given;  // each letter's entry so far
  std::istringstream entries(setting);
  std::string raw;
  while (std::getline(entries, raw, ';')) {
    const std::string entry = trimmed(raw);
    if (entry.empty()) continue;
    const auto refuse = [&](const std::string& reason) {
      if (problems != nullptr) problems->push_back("entry \"" + entry + "\" ignored: " + reason);
    };
    const auto equals = entry.find('=');
    const std::string name = trimmed(entry.substr(0, equals));
    if (equals == std::string::npos || name.size() != 1 ||
        !std::isalpha(static_cast<unsigned char>(name[0]))) {
      refuse("it is not of the form LETTER=FOLDER[,TYPE]");
      continue;
    }
    std::string path = entry.substr(equals + 1);
    UINT type = DRIVE_REMOVABLE;
    if (const auto comma = path.rfind(','); comma != std::string::npos) {
      const std::string suffix = trimmed(path.substr(comma + 1));
      type = parse_type(suffix);
      if (type == DRIVE_UNKNOWN) {
        refuse("unknown drive type \"" + suffix +
               "\" (removable, fixed, cdrom or remote; a folder whose name holds a ',' is "
               "written with its type after it)");
        continue;
      }
      path.erase(comma);
    }
    path = trimmed(path);
    if (path.empty()) {
      refuse("it names no folder");
      continue;
    }
    if (path[0] == '=') {
      refuse("its folder begins with '=' (write LETTER=FOLDER, with one '=')");
      continue;
    }
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    if (const auto earlier = given.find(letter); earlier != given.end() && problems != nullptr) {
      problems->push_back("entry \"" + earlier->second + "\" ignored: a later entry gives drive " +
                          std::string(1, letter) + " again");
    }
    given[letter] = entry;
    if (letter < 'D') {
      // Kept, as Windows keeps drives A to C, but the device is never looked for there.
      if (problems != nullptr) {
        problems->push_back("entry \"" + entry + "\" ignored by the search for the dump device: "
                            "only drives D to Z are searched");
      }
    }
    std::erase_if(table, [letter](const Drive& d) { return d.letter == letter; });
    table.push_back(Drive{letter, path, type, last_component(path), ""});
  }
  return table;
}

void set_system_roots(const SystemRoots& roots) {
  const std::lock_guard lock(g_state_mutex);
  g_roots = roots;
  g_volume_letters.clear();
  g_letters_given = 0;
}

std::string drive_label(const Drive& drive) {
  if (!drive.device.empty()) {
    std::string label = label_of_device(drive.device);
    if (!label.empty()) return label;
  }
  return drive.label;
}

std::vector<Drive> current_drives() {
  if (const char* setting = std::getenv("MSXDUMP_DRIVES")) {
    std::vector<std::string> problems;
    std::vector<Drive> table = parse_drive_setting(setting, &problems);
    if (table.empty()) {
      problems.push_back("\"" + std::string(setting) + "\" gives no drive, so no drive is looked "
                         "at; unset it to look at the mounted removable volumes");
    }
    tell_setting_problems(problems);
    return table;
  }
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
  if (!drive) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  // Through the letter's own volume: one that has gone answers ERROR_NOT_READY.
  DWORD error = ERROR_PATH_NOT_FOUND;
  const char root[3] = {letter, ':', '\0'};
  const auto folder = msxdump::posix::native_path(root, &error);
  struct stat st {};
  if (!folder) {
    SetLastError(error);
    return FALSE;
  }
  // A drive whose folder is not there is a drive without its medium, such as an empty
  // card-reader slot: Windows answers ERROR_NOT_READY for it.
  if (::stat(folder->c_str(), &st) != 0) return msxdump::posix::fail(ERROR_NOT_READY);

  const auto copy_text = [](const std::string& text, LPSTR out, DWORD size) {
    if (out == nullptr || size == 0) return;
    const std::size_t n = std::min<std::size_t>(text.size(), size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
  };
  copy_text(msxdump::posix::drive_label(*drive), volume_name, volume_name_size);
  // The serial tells volumes apart: the file system's device, and the root folder's
  // inode for a drive that is a folder inside some file system.
  if (serial_number != nullptr) {
    const auto identity = static_cast<std::uint64_t>(st.st_dev) ^
                          static_cast<std::uint64_t>(st.st_ino) * 0x9E3779B97F4A7C15ull;
    *serial_number = static_cast<DWORD>(identity ^ (identity >> 32));
  }
  if (max_component_length != nullptr) *max_component_length = 255;
  if (file_system_flags != nullptr) *file_system_flags = 0;
  copy_text("", file_system_name, file_system_name_size);
  return TRUE;
}
