// Table-driven CRC-16/XMODEM. The table is computed by the compiler and stored as
// constant data; nothing builds or writes it at run time.
#include "device/crc16.h"

#include <array>

namespace {

constexpr std::array<std::uint16_t, 256> make_crc16_table() {
  std::array<std::uint16_t, 256> table{};
  for (unsigned n = 0; n < 256; ++n) {
    unsigned reg = n << 8;
    for (int bit = 0; bit < 8; ++bit) {
      reg = (reg & 0x8000) != 0 ? ((reg << 1) ^ 0x1021) : (reg << 1);
      reg &= 0xFFFF;
    }
    table[n] = static_cast<std::uint16_t>(reg);
  }
  return table;
}

constexpr auto kTable = make_crc16_table();
static_assert(kTable[1] == 0x1021 && kTable[2] == 0x2042 && kTable[128] == 0x9188 &&
              kTable[255] == 0x1EF0);

}  // namespace

constinit const std::array<std::uint16_t, 256> g_crc16_table = kTable;

std::uint16_t crc16_ccitt(const std::uint8_t* data, std::uint32_t length) {
  std::uint16_t reg = 0;
  const std::uint32_t covered = length >= 2 ? length - 2 : 0;
  for (std::uint32_t i = 0; i < covered; ++i) {
    reg = static_cast<std::uint16_t>((reg << 8) ^ g_crc16_table[(reg >> 8) ^ data[i]]);
  }
  return reg;
}
