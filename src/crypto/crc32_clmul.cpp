// CRC-32 by folding with carry-less multiplication (PCLMULQDQ), after Intel's "Fast CRC
// Computation for Generic Polynomials Using PCLMULQDQ Instruction": several 128-bit lanes
// are carried forward over the stream with two multiplications each, then folded into one
// lane and reduced to 32 bits by Barrett reduction. Only this file holds x86 intrinsics; it
// is compiled for the CPU features it needs, and crc32_accumulate calls it only after
// asking the CPU for them.
#include "crypto/crc32_internal.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#define MSXDUMP_CLMUL_TARGET __attribute__((target("pclmul,sse4.1")))

namespace {

// Lanes folded side by side in the main loop: enough independent multiplications to keep
// the multiplier busy through its latency. i686 has 8 vector registers, not 16, so it
// keeps half as many lanes to stay clear of spills.
constexpr std::uint32_t kLanes = sizeof(void*) >= 8 ? 8 : 4;
constexpr std::uint32_t kLaneBytes = 16;
constexpr std::uint32_t kStride = kLanes * kLaneBytes;

// Fold distances: a whole stride in the main loop, one lane afterwards.
constexpr std::uint64_t kStrideLo = crc32_fold_constant(kStride * 8 + 32);
constexpr std::uint64_t kStrideHi = crc32_fold_constant(kStride * 8 - 32);
constexpr std::uint64_t kLaneLo = crc32_fold_constant(128 + 32);
constexpr std::uint64_t kLaneHi = crc32_fold_constant(128 - 32);
constexpr std::uint64_t kTo32 = crc32_fold_constant(64);
constexpr std::uint64_t kMu = crc32_barrett_mu();
constexpr std::uint64_t kPoly = crc32_barrett_poly();

MSXDUMP_CLMUL_TARGET inline __m128i load(const std::uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// The lane moved down the stream by the distance that the constants encode.
MSXDUMP_CLMUL_TARGET inline __m128i fold(__m128i lane, __m128i constants) {
  return _mm_xor_si128(_mm_clmulepi64_si128(lane, constants, 0x00),
                       _mm_clmulepi64_si128(lane, constants, 0x11));
}

// The raw register after the first length bytes; length is a multiple of 16, at least
// kStride.
MSXDUMP_CLMUL_TARGET std::uint32_t fold_bulk(std::uint32_t reg, const std::uint8_t* data,
                                             std::uint32_t length) {
  __m128i lanes[kLanes];
  for (std::uint32_t k = 0; k < kLanes; ++k) lanes[k] = load(data + k * kLaneBytes);
  lanes[0] = _mm_xor_si128(lanes[0], _mm_cvtsi32_si128(static_cast<int>(reg)));
  data += kStride;
  length -= kStride;

  const __m128i stride = _mm_set_epi64x(static_cast<long long>(kStrideHi),
                                        static_cast<long long>(kStrideLo));
  for (; length >= kStride; length -= kStride, data += kStride) {
#pragma GCC unroll 8
    for (std::uint32_t k = 0; k < kLanes; ++k) {
      lanes[k] = _mm_xor_si128(fold(lanes[k], stride), load(data + k * kLaneBytes));
    }
  }

  const __m128i one_lane = _mm_set_epi64x(static_cast<long long>(kLaneHi),
                                          static_cast<long long>(kLaneLo));
  __m128i x = lanes[0];
  for (std::uint32_t k = 1; k < kLanes; ++k) x = _mm_xor_si128(fold(x, one_lane), lanes[k]);
  for (; length >= kLaneBytes; length -= kLaneBytes, data += kLaneBytes) {
    x = _mm_xor_si128(fold(x, one_lane), load(data));
  }

  // 128 bits to 64: the first half moved down by 64 bits onto the second.
  const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);
  x = _mm_xor_si128(_mm_clmulepi64_si128(x, one_lane, 0x10), _mm_srli_si128(x, 8));
  // 64 bits to 32 plus the 32 still to reduce.
  const __m128i to32 = _mm_set_epi64x(0, static_cast<long long>(kTo32));
  x = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x, low32), to32, 0x00),
                    _mm_srli_si128(x, 4));
  // Barrett reduction: the remainder of those 64 bits modulo G.
  const __m128i barrett = _mm_set_epi64x(static_cast<long long>(kMu),
                                         static_cast<long long>(kPoly));
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x, low32), barrett, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), barrett, 0x00);
  x = _mm_xor_si128(x, t);
  return static_cast<std::uint32_t>(_mm_extract_epi32(x, 1));
}

}  // namespace

bool crc32_clmul_supported() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
}

std::uint32_t crc32_accumulate_clmul(std::uint32_t previous, const std::uint8_t* data,
                                     std::uint32_t length) {
  if (length < kStride) return crc32_accumulate_table(previous, data, length);
  const std::uint32_t bulk = length & ~(kLaneBytes - 1);
  const std::uint32_t reg = fold_bulk(~previous, data, bulk);
  return crc32_accumulate_table(~reg, data + bulk, length - bulk);
}

#else  // no carry-less multiplication on this architecture

bool crc32_clmul_supported() { return false; }

std::uint32_t crc32_accumulate_clmul(std::uint32_t previous, const std::uint8_t* data,
                                     std::uint32_t length) {
  return crc32_accumulate_table(previous, data, length);
}

#endif
