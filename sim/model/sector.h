// Checking and reading the 512-byte command sectors that arrive in CMD.CMD.
//   0      marker (kSectorMarker)
//   1      command class
//   2      command code
//   3-509  parameters, multi-byte values little-endian
//   510-1  CRC-16/XMODEM of bytes 0-509, high byte first
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace msxsim {

inline constexpr std::size_t kSectorSize = 512;
inline constexpr std::uint8_t kSectorMarker = 0x5A;  // ASCII 'Z'
inline constexpr std::size_t kCrcOffset = 510;

inline constexpr std::uint8_t kClassDump = 0x14;
inline constexpr std::uint8_t kClassService = 0xF0;

using SectorView = std::span<const std::uint8_t, kSectorSize>;

// CRC-16/XMODEM: polynomial 0x1021, initial value 0, not reflected, no final XOR.
std::uint16_t crc16_xmodem(std::span<const std::uint8_t> data);

enum class SectorCheck { valid, bad_marker, bad_crc };

SectorCheck check_sector(SectorView sector);

// Puts in the marker and the CRC trailer, as the tool does before it writes a sector.
void frame_sector(std::span<std::uint8_t, kSectorSize> sector);

inline std::uint16_t read_le16(SectorView sector, std::size_t offset) {
  return static_cast<std::uint16_t>(sector[offset] | sector[offset + 1] << 8);
}

inline std::uint32_t read_le32(SectorView sector, std::size_t offset) {
  return static_cast<std::uint32_t>(sector[offset]) |
         static_cast<std::uint32_t>(sector[offset + 1]) << 8 |
         static_cast<std::uint32_t>(sector[offset + 2]) << 16 |
         static_cast<std::uint32_t>(sector[offset + 3]) << 24;
}

}  // namespace msxsim
