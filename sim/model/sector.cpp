// Sector checks for the simulated device. The CRC is a plain bitwise loop: the device
// checks a few sectors per command, so a table would buy nothing.
#include "model/sector.h"

namespace msxsim {

std::uint16_t crc16_xmodem(std::span<const std::uint8_t> data) {
  std::uint16_t crc = 0;
  for (std::uint8_t byte : data) {
    crc = static_cast<std::uint16_t>(crc ^ byte << 8);
    for (int bit = 0; bit < 8; ++bit) {
      const bool top = (crc & 0x8000) != 0;
      crc = static_cast<std::uint16_t>(crc << 1);
      if (top) crc ^= 0x1021;
    }
  }
  return crc;
}

SectorCheck check_sector(SectorView sector) {
  if (sector[0] != kSectorMarker) return SectorCheck::bad_marker;
  const std::uint16_t stored =
      static_cast<std::uint16_t>(sector[kCrcOffset] << 8 | sector[kCrcOffset + 1]);
  if (crc16_xmodem(sector.first<kCrcOffset>()) != stored) return SectorCheck::bad_crc;
  return SectorCheck::valid;
}

void frame_sector(std::span<std::uint8_t, kSectorSize> sector) {
  sector[0] = kSectorMarker;
  const std::uint16_t crc = crc16_xmodem(std::span<const std::uint8_t>(sector).first<kCrcOffset>());
  sector[kCrcOffset] = static_cast<std::uint8_t>(crc >> 8);
  sector[kCrcOffset + 1] = static_cast<std::uint8_t>(crc & 0xFF);
}

}  // namespace msxsim
