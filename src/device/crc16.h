// CRC-16/XMODEM (polynomial 0x1021, initial 0, not reflected, no final XOR), the
// checksum that closes every command sector.
#pragma once

#include <array>
#include <cstdint>

extern const std::array<std::uint16_t, 256> g_crc16_table;

// The CRC of the first length - 2 bytes: given a whole sector (512), it covers bytes
// 0-509 and leaves out the trailer. length must be at least 2.
std::uint16_t crc16_ccitt(const std::uint8_t* data, std::uint32_t length);
