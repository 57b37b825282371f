// Finding data lines that never change.
#include "check/data_lines.h"

#include <bit>

namespace msxdump {

// Gathers the bits seen at 1 and at 0 over successive add calls, in whatever order, and stops
// early once no further byte could change the answer.
void LineSurvey::add(std::span<const std::uint8_t> bytes) {
  for (const std::uint8_t byte : bytes) {
    ones_ |= byte;
    zeros_ |= static_cast<std::uint8_t>(~byte);
    if (ones_ == 0xFF && zeros_ == 0xFF) return;
  }
}

StuckLines LineSurvey::stuck() const {
  // Before any byte is added both masks are 0; without this test all eight lines would be reported
  // stuck at both levels.
  if (std::popcount(varying()) < kMinVaryingLines) return {};
  return {static_cast<std::uint8_t>(~ones_), static_cast<std::uint8_t>(~zeros_)};
}

StuckLines find_stuck_lines(std::span<const std::uint8_t> bytes) {
  LineSurvey survey;
  survey.add(bytes);
  return survey.stuck();
}

}  // namespace msxdump
