// Exit status of msxdump: 0 a complete dump was saved; 1 no device was found, or the
// device is in use by another dump (which this run then leaves alone: it sends and
// writes nothing); 2 the dump is incomplete (a bank could not be selected or read whole)
// or the image could not be saved, or the command line was refused.
#pragma once

#include <cstdint>
#include <string>

inline constexpr int kExitComplete = 0;
inline constexpr int kExitNoDevice = 1;
inline constexpr int kExitFailed = 2;

// How a run ends: its exit status, and what that means in a few words for the report.
struct ExitDecision {
  int status = kExitFailed;
  std::string meaning;
};

// A run that took no device: another dump holds every device found (in_use), or there
// was none.
ExitDecision exit_without_device(bool in_use);

// A run that dumped `banks` banks: anything_read is false when no bank was read at all
// (and no image was written); saved tells whether the image is at its name. Only a
// complete image at its name is a good dump.
ExitDecision exit_after_dump(int failed_banks, std::uint32_t banks, bool anything_read, bool saved);

// A --verify run whose probe found that the device does not act on each command before
// the next read (command_timing.h): nothing was read, and the run failed.
ExitDecision exit_after_late_device();
