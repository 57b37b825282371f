// Where reads of one bank differ: the byte ranges, the first few kept in full and the
// rest counted, so that a report stays short however badly a bank reads.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace msxdump {

struct ByteRange {
  std::uint32_t offset = 0;  // from the start of the bank
  std::uint32_t length = 0;
  bool operator==(const ByteRange&) const = default;
};

struct Differences {
  std::vector<ByteRange> first;  // the first ranges, in order, at most the limit asked for
  std::uint32_t ranges = 0;      // every range, those kept included
  std::uint32_t bytes = 0;       // every byte that differs
  bool operator==(const Differences&) const = default;
};

inline constexpr std::size_t kRangesKept = 4;

// The bytes where any of the other reads differs from the first read. Reads shorter
// than the first differ from it past their end. Ranges next to each other are one.
Differences find_differences(std::span<const std::uint8_t> first,
                             std::span<const std::span<const std::uint8_t>> others,
                             std::size_t keep = kRangesKept);

}  // namespace msxdump
