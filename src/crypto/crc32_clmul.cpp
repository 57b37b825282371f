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
// keeps half as many lanes to stay clear of spills. Inputs too short for a stride of them
// but of at least kShortStride bytes take four lanes, and shorter ones one.
constexpr std::uint32_t kLanes = sizeof(void*) >= 8 ? 8 : 4;
constexpr std::uint32_t kShortLanes = 4;

// One lane: the raw register after the first whole strides of Lanes lanes in data, which
// has at least one; data and length are moved past them.
template <std::uint32_t Lanes>
MSXDUMP_CLMUL_TARGET inline __m128i fold_lanes(std::uint32_t reg, const std::uint8_t*& data,
                                               std::uint32_t& length) {
  constexpr std::uint32_t stride_bytes = Lanes * kLaneBytes;
  __m128i lanes[Lanes];
  lanes[0] = first_lane(reg, data);
  for (std::uint32_t k = 1; k < Lanes; ++k) lanes[k] = load16(data + k * kLaneBytes);
  data += stride_bytes;
  length -= stride_bytes;

  constexpr auto& folds = kFolds<Lanes, kLaneBytes>;
  const __m128i stride = to_m128(folds[Lanes]);
  for (; length >= stride_bytes; length -= stride_bytes, data += stride_bytes) {
#pragma GCC unroll 8
    for (std::uint32_t k = 0; k < Lanes; ++k) {
      lanes[k] = _mm_xor_si128(fold16(lanes[k], stride), load16(data + k * kLaneBytes));
    }
  }

  // Every lane moved onto the last one, each by its own distance, all at once.
  __m128i x = lanes[Lanes - 1];
#pragma GCC unroll 8
  for (std::uint32_t k = 0; k + 1 < Lanes; ++k) {
    x = _mm_xor_si128(x, fold16(lanes[k], to_m128(folds[Lanes - 1 - k])));
  }
  return x;
}

// The raw register after data; length is at least 16.
MSXDUMP_CLMUL_TARGET std::uint32_t fold_all(std::uint32_t reg, const std::uint8_t* data,
                                            std::uint32_t length) {
  __m128i x;
  if (length >= kLanes * kLaneBytes) {
    x = fold_lanes<kLanes>(reg, data, length);
  } else if (length >= kShortLanes * kLaneBytes) {
    x = fold_lanes<kShortLanes>(reg, data, length);
  } else {
    x = first_lane(reg, data);
    data += kLaneBytes;
    length -= kLaneBytes;
  }
  return finish(x, data, length);
}

}  // namespace

std::uint32_t crc32_accumulate_clmul(std::uint32_t previous, const std::uint8_t* data,
                                     std::uint32_t length) {
  if (length < kLaneBytes) return crc32_accumulate_table(previous, data, length);
  return ~fold_all(~previous, data, length);
}

#else  // no carry-less multiplication on this architecture

std::uint32_t crc32_accumulate_clmul(std::uint32_t previous, const std::uint8_t* data,
                                     std::uint32_t length) {
  return crc32_accumulate_table(previous, data, length);
}

#endif
