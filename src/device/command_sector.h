// The command sector: the unit of every command written to the device's CMD.CMD.
//   0      marker (kSectorMarker), put in by send_command_sectors
//   1      command class (kClassDump, kClassService)
//   2      command code
//   3-509  parameters, multi-byte values little-endian
//   510-1  CRC-16/XMODEM of bytes 0-509, high byte first (the one big-endian field)
// A batch is n sectors end to end, delivered by one write of CMD.CMD.
#pragma once

#include <cstdint>

inline constexpr std::uint32_t kSectorSize = 512;
inline constexpr std::uint8_t kSectorMarker = 0x5A;  // ASCII 'Z'
inline constexpr std::uint8_t kClassDump = 0x14;
inline constexpr std::uint8_t kClassService = 0xF0;
inline constexpr std::uint32_t kCrcOffset = 510;

struct CommandSector {
  std::uint8_t marker;
  std::uint8_t command_class;
  std::uint8_t command_code;
  std::uint8_t parameters[507];
  std::uint8_t crc[2];
};
static_assert(sizeof(CommandSector) == kSectorSize, "a command sector is one disk sector");

// Byte offsets within a sector, for builders that work on a byte buffer.
inline constexpr std::uint32_t kClassOffset = 1;
inline constexpr std::uint32_t kCodeOffset = 2;
