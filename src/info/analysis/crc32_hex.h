// Hex forms of CRC-32 values, as ROM lists write them ("a27787af").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace msxdump::info {

// Eight upper-case hex digits, as the report prints a CRC-32.
std::string crc32_to_hex(std::uint32_t crc);
// Accepts eight hex digits in either case, nothing else.
bool crc32_from_hex(std::string_view text, std::uint32_t& out);

}  // namespace msxdump::info
