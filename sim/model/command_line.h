// The command line of msxdump-sim: MOUNTPOINT [options]. Parsed here, away from FUSE,
// so that the options can be checked in-process.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "model/device_model.h"

namespace msxsim {

// Which reads and writes of the device's files must lie in whole 512-byte sectors.
enum class SectorAlignment {
  any,     // none: every offset and length is served
  direct,  // those of files opened for direct I/O (O_DIRECT), as a block device demands
  always,  // all of them, for a client that cannot pass direct I/O through (Wine)
};

struct CommandLine {
  std::string mount_point;
  DeviceOptions device;
  std::string log_path;                   // empty: no log file
  std::string label;                      // empty: no .windows-label file
  std::vector<std::string> mount_options; // each -o argument, passed on to FUSE
  SectorAlignment alignment = SectorAlignment::any;
  // Unmounts itself after this many reads of DUMP.ROM and ends, leaving the bare mount
  // folder behind, as a device pulled out and unmounted by the system; 0: never.
  std::uint32_t unmount_after = 0;
  bool help = false;
  bool version = false;

  bool operator==(const CommandLine&) const = default;
};

// args leaves out the program name. Loads the --rom file. On failure returns false
// and says why in error.
bool parse_command_line(std::span<const std::string> args, CommandLine& out, std::string& error);

// The options as --help lists them, from the same table as the parser.
std::string usage_text();

}  // namespace msxsim
