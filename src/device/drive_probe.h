// What discovery learnt of each drive it looked at: a record per drive (probe_drive in
// drive.h fills it), for the line that says why no device was taken and for a listing
// of the drives.
#pragma once

#include <cstdint>
#include <string>

#include "platform/api.h"

// What became of a drive. Every verdict but `accepted`, `taken` and `taken_unclaimed`
// is a reason why the drive was not taken.
enum class ProbeVerdict {
  accepted,                   // the device; no claim asked for
  taken,                      // the device, claimed for this process
  taken_unclaimed,            // the device, taken where the system offers no claim
  in_use,                     // the device, but another dump holds it
  not_removable,              // fixed, optical, network, or no drive at all
  no_medium,                  // removable, but its volume is not there (an empty slot)
  no_device_files,            // no T-DRIVER.DMP in its root
  no_identification,          // T-DRIVER.DMP gave no whole identification at 0x8000
  other_identification,       // the identification does not begin with the asked prefix
};

struct DriveProbe {
  char letter = 0;
  UINT type = DRIVE_UNKNOWN;
  std::string label;          // removable drives only; empty when the query failed
  std::uint32_t serial = 0;   // the volume serial, which tells volumes apart; 0 unknown
  std::string root_folder;    // where the system keeps the drive as a folder; else empty
  bool device_files = false;  // T-DRIVER.DMP is in its root
  std::string firmware;       // the identification, where a whole one was read
  ProbeVerdict verdict = ProbeVerdict::not_removable;
};

// "removable", "fixed", "cdrom", "remote", "ramdisk", "none" or "unknown".
const char* drive_type_name(UINT type);
// Why the drive was (not) taken, in a few words.
const char* verdict_text(ProbeVerdict verdict);
// One line for a person, without a line end:
//   E: removable "STICK" at /media/stick: no T-DRIVER.DMP in its root
std::string describe_probe(const DriveProbe& probe);
