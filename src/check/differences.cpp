// Differing byte ranges between reads of one bank.
#include "check/differences.h"

namespace msxdump {

namespace {

// Compares the reads byte by byte in one pass and groups neighbouring differing bytes into ranges.
// Totals cover the whole bank, while offsets and lengths are stored only up to the limit.
bool differs_at(std::span<const std::uint8_t> first,
                std::span<const std::span<const std::uint8_t>> others, std::size_t at) {
  for (const auto& other : others) {
    if (at >= other.size() || other[at] != first[at]) return true;
  }
  return false;
}

}  // namespace

Differences find_differences(std::span<const std::uint8_t> first,
                             std::span<const std::span<const std::uint8_t>> others,
                             std::size_t keep) {
  Differences found;
  bool in_range = false;
  for (std::size_t at = 0; at < first.size(); ++at) {
    const bool differs = differs_at(first, others, at);
    if (differs) {
      ++found.bytes;
      if (!in_range) {
        ++found.ranges;
        // Length starts at 0 because the line below counts this byte too.
        if (found.first.size() < keep) found.first.push_back({static_cast<std::uint32_t>(at), 0});
      }
      // Past the limit, back() is an older range that must not grow; with a limit of 0 there is no
      // element at all.
      if (found.ranges <= keep) ++found.first.back().length;
    }
    in_range = differs;
  }
  return found;
}

}  // namespace msxdump
