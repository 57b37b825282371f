// Helpers of the Blowfish buffer operations, visible to their tests.
#pragma once

#include <cstdint>

// Blocks covered by a buffer operation: the length rounded up to whole 8-byte blocks,
// counted without forming the rounded length, which would wrap past 0xFFFFFFF8.
constexpr std::uint32_t cipher_block_count(std::uint32_t length) {
  return length / 8 + (length % 8 != 0 ? 1 : 0);
}
