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

// Parses a MSXDUMP_DRIVES value: "E=/media/stick;F=/mnt/dev,fixed". Malformed entries
// are skipped; a later entry for the same letter replaces an earlier one.
std::vector<Drive> parse_drive_setting(const std::string& setting);

// The table in force: MSXDUMP_DRIVES when it is set, else the mounted volumes.
// Read afresh at every call, so a drive that comes or goes is seen at once.
std::vector<Drive> current_drives();

std::optional<Drive> find_drive(char letter);

// The letter of a root path such as "E:", "E:\" or "e:/"; 0 when it is none.
char root_path_letter(const char* root_path);

}  // namespace msxdump::posix
