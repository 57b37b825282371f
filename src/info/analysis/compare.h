// Two dumps of one cartridge, byte by byte: a dirty contact or a loose cartridge shows
// as banks that change from one dump to the next.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace msxdump::info {

constexpr std::uint32_t kFirstOffsetsShown = 8;

struct BankDifference {
  std::uint32_t index;
  std::uint32_t offset;
  std::uint32_t differing_bytes;
  std::vector<std::uint32_t> first_offsets;  // image offsets, at most kFirstOffsetsShown
};

struct Comparison {
  bool identical;
  std::uint32_t differing_bytes;
  std::vector<BankDifference> banks;
};

// Compares the images over the longer one's length: a byte that only one image has
// differs. Banks are 64 KiB, numbered from the start of the images.
Comparison compare_images(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

}  // namespace msxdump::info
