// CRC-32 by folding with carry-less multiplication (PCLMULQDQ), after Intel's "Fast CRC
// Computation for Generic Polynomials Using PCLMULQDQ Instruction": several 128-bit lanes
// are carried forward over the stream with two multiplications each, then folded into one
// lane and reduced to 32 bits by Barrett reduction. Compiled for the CPU features it needs
// by function attributes; crc32_accumulate calls it only after asking the CPU for them.
#include "crypto/crc32_internal.h"

#if defined(__x86_64__) || defined(__i386__)

#include "crypto/crc32_x86.h"

namespace {

using namespace crc32_x86;

// Lanes folded side by side in the main loop: enough independent multiplications to keep
// the multiplier busy through its latency. i686 has 8 vector registers, not 16, so it
// keeps half as many lanes to stay clear of spills.
constexpr std::uint32_t kLanes = sizeof(void*) >= 8 ? 8 : 4;
constexpr std::uint32_t kStride = kLanes * kLaneBytes;
constexpr FoldPair kStrideFold = fold_pair(kStride);

// The raw register after the first length bytes; length is at least kStride.
MSXDUMP_CLMUL_TARGET std::uint32_t fold_bulk(std::uint32_t reg, const std::uint8_t* data,
                                             std::uint32_t length) {
  __m128i lanes[kLanes];
  for (std::uint32_t k = 0; k < kLanes; ++k) lanes[k] = load16(data + k * kLaneBytes);
  lanes[0] = _mm_xor_si128(lanes[0], _mm_cvtsi32_si128(static_cast<int>(reg)));
  data += kStride;
  length -= kStride;

  const __m128i stride = to_m128(kStrideFold);
  for (; length >= kStride; length -= kStride, data += kStride) {
#pragma GCC unroll 8
    for (std::uint32_t k = 0; k < kLanes; ++k) {
      lanes[k] = _mm_xor_si128(fold16(lanes[k], stride), load16(data + k * kLaneBytes));
    }
  }

  const __m128i one_lane = to_m128(kOneLane);
  __m128i x = lanes[0];
  for (std::uint32_t k = 1; k < kLanes; ++k) x = _mm_xor_si128(fold16(x, one_lane), lanes[k]);
  return finish(x, data, length);
}

}  // namespace

std::uint32_t crc32_accumulate_clmul(std::uint32_t previous, const std::uint8_t* data,
                                     std::uint32_t length) {
  if (length < kStride) return crc32_accumulate_table(previous, data, length);
  return fold_then_table<fold_bulk>(previous, data, length);
}

#else  // no carry-less multiplication on this architecture

std::uint32_t crc32_accumulate_clmul(std::uint32_t previous, const std::uint8_t* data,
                                     std::uint32_t length) {
  return crc32_accumulate_table(previous, data, length);
}

#endif
