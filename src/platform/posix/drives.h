// The drive table: which letter stands for which directory, of which type and label.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/api.h"

namespace msxdump::posix {

struct Drive {
  char letter = 0;          // 'A' to 'Z'
  std::string directory;    // where the drive's root lives in the file system
  UINT type = DRIVE_UNKNOWN;
  std::string label;
  std::string device;       // the block device of a mounted volume; empty for a setting
};

// The label of a drive: the volume label where the system knows it, else what the
// table holds. Looked up only when asked, so that resolving paths stays cheap.
std::string drive_label(const Drive& drive);

// Parses a MSXDUMP_DRIVES value: "E=/media/stick;F=/mnt/dev,fixed". Whitespace around
// an entry, its letter, folder and type is ignored, and the type matches in any case.
// The text after an entry's last ',' is always its type, so a folder whose name holds a
// ',' is written with its type after it ("E=/media/a,b,removable"). An entry that cannot
// be read is skipped and, when problems is given, described there; empty entries are
// no problem. A later entry for the same letter replaces an earlier one, which is then
// named in problems. Entries for A, B and C are kept, as Windows keeps those drives, but
// named in problems too: the device is only ever looked for on D to Z.
std::vector<Drive> parse_drive_setting(const std::string& setting,
                                       std::vector<std::string>* problems = nullptr);

// The table in force: MSXDUMP_DRIVES when it is set, else the mounted removable volumes.
// The setting is read at every call and its ignored entries are named on stderr, each
// once per process, as is a setting that gives no drive at all (MSXDUMP_DRIVES=). Mounted volumes keep their letter for the life of the process: a volume
// that appears later takes a letter never given before, and the letter of a volume that
// has gone stays absent, so that no path meant for it ever reaches another volume.
std::vector<Drive> current_drives();

// Where the layer reads the system's state: the proc, sys and dev trees. Setting them
// also forgets every letter given so far; tests point them at a small fake tree.
struct SystemRoots {
  std::string proc = "/proc";
  std::string sys = "/sys";
  std::string dev = "/dev";
};
void set_system_roots(const SystemRoots& roots);

std::optional<Drive> find_drive(char letter);

// The letter of a root path such as "E:", "E:\" or "e:/"; 0 when it is none.
char root_path_letter(const char* root_path);

}  // namespace msxdump::posix
