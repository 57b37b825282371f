// Finding data lines that never change in a bank.
#include "check/data_lines.h"

#include <bit>

namespace msxdump {

StuckLines find_stuck_lines(std::span<const std::uint8_t> bank) {
  std::uint8_t ones = 0x00;   // bits seen at 1 somewhere
  std::uint8_t zeros = 0x00;  // bits seen at 0 somewhere
  for (const std::uint8_t byte : bank) {
    ones |= byte;
    zeros |= static_cast<std::uint8_t>(~byte);
    if (ones == 0xFF && zeros == 0xFF) return {};
  }
  const auto varying = static_cast<std::uint8_t>(ones & zeros);
  if (std::popcount(varying) < kMinVaryingLines) return {};
  return {static_cast<std::uint8_t>(~ones), static_cast<std::uint8_t>(~zeros)};
}

}  // namespace msxdump
