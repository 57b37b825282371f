// Hex forms of CRC-32 values.
#include "info/analysis/crc32_hex.h"

#include <cstdio>

namespace msxdump::info {

// Both directions keep to one fixed width, leading zeros included: 0x1F prints as 0000001F and
// reads back from it.
std::string crc32_to_hex(std::uint32_t crc) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(crc));
  return text;
}

bool crc32_from_hex(std::string_view text, std::uint32_t& out) {
  if (text.size() != 8) return false;
  std::uint32_t value = 0;
  for (const char c : text) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return false;
    // The first digit ends up highest, and eight digits of four bits fill the value exactly; out
    // stays untouched until all have passed.
    value = value << 4 | static_cast<std::uint32_t>(digit);
  }
  out = value;
  return true;
}

}  // namespace msxdump::info
