// Finding the dump device among the removable drives, and what was learnt of it.
#pragma once

#include <cstdint>
#include <functional>

struct DriveProbe;

// The letter of the drive last probed (0 before any probe); every device file path
// takes its drive from here.
extern char g_drive_letter;
// The volume label of the drive last probed; empty when its label query failed.
extern char g_volume_label[256];
// Bytes 0-15: the firmware identification read at 0x8000 of T-DRIVER.DMP. Bytes
// 16-255 are never written, so it always reads as a string of at most 16 characters.
extern std::uint8_t g_firmware_id[256];

inline constexpr std::uint32_t kFirmwareIdOffset = 0x8000;
inline constexpr std::uint32_t kFirmwareIdLength = 16;
inline constexpr std::uint32_t kIdPrefixLength = 3;

// With a preset letter, probes that drive alone; with 0, probes the present drives
// from D to Z in order and stops at the first one accepted. id_prefix is null or
// points to 3 bytes that the identification must begin with. Returns 1 when found.
int find_dump_device(char preset_letter, const std::uint8_t* id_prefix);

// Accepts a removable drive whose T-DRIVER.DMP delivers the whole 16-byte
// identification at 0x8000 (beginning with id_prefix when one is given).
int probe_drive(char letter, const std::uint8_t* id_prefix);

// The one discovery loop, which every search and listing of the drives goes through:
// find_dump_device, with `visit` given the record of each drive as soon as it is probed
// (the globals still describe it then). The search ends at the first drive for which
// visit returns true, with 1; a visit that never does looks at every drive.
using DriveVisit = std::function<bool(DriveProbe& probe)>;
int find_dump_device(char preset_letter, const std::uint8_t* id_prefix, const DriveVisit& visit);

// probe_drive, recording what it found of the drive in `probe` (drive_probe.h). Sends
// nothing to the drive.
int probe_drive(char letter, const std::uint8_t* id_prefix, DriveProbe& probe);
