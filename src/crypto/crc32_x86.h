// The 128-bit folding steps that every carry-less multiplication path of CRC-32 ends with:
// one lane moved down the stream, and 128 bits reduced to the 32-bit register. Included
// only by the x86 path files; each function is compiled for PCLMULQDQ and SSE4.1, a subset
// of what the wide paths are compiled for, so they inline there too.
#pragma once

// GCC 12 warns that the deliberately undefined source of some AVX-512 intrinsics
// (_mm512_undefined_epi32, which broadcasts and extracts pass for their unused merge
// operand) is used uninitialized, at the header's line once inlined; quiet it there only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop

#include <cstdint>

#include "crypto/crc32_internal.h"

#define MSXDUMP_CLMUL_TARGET __attribute__((target("pclmul,sse4.1")))

namespace crc32_x86 {

inline constexpr std::uint32_t kLaneBytes = 16;

// Multiplier pair for moving a 128-bit lane `bytes` further down the stream: the first
// 64-bit half goes x^(8 bytes + 32) on, the second x^(8 bytes - 32).
struct FoldPair {
  std::uint64_t first;
  std::uint64_t second;
};

constexpr FoldPair fold_pair(std::uint32_t bytes) {
  return {crc32_fold_constant(bytes * 8 + 32), crc32_fold_constant(bytes * 8 - 32)};
}

// Constants evaluated here at compile time; a call in a function body might be left to run.
inline constexpr FoldPair kOneLane = fold_pair(kLaneBytes);
inline constexpr std::uint64_t kTo32 = crc32_fold_constant(64);
inline constexpr std::uint64_t kMu = crc32_barrett_mu();
inline constexpr std::uint64_t kPoly = crc32_barrett_poly();

MSXDUMP_CLMUL_TARGET inline __m128i to_m128(FoldPair k) {
  return _mm_set_epi64x(static_cast<long long>(k.second), static_cast<long long>(k.first));
}

MSXDUMP_CLMUL_TARGET inline __m128i load16(const std::uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// The lane moved down the stream by the distance that the constants encode.
MSXDUMP_CLMUL_TARGET inline __m128i fold16(__m128i lane, __m128i constants) {
  return _mm_xor_si128(_mm_clmulepi64_si128(lane, constants, 0x00),
                       _mm_clmulepi64_si128(lane, constants, 0x11));
}

// The raw 32-bit register after x and then the whole 16-byte blocks of data's first length
// bytes (the caller takes the last length % 16 bytes on).
MSXDUMP_CLMUL_TARGET inline std::uint32_t finish(__m128i x, const std::uint8_t* data,
                                                 std::uint32_t length) {
  const __m128i one_lane = to_m128(kOneLane);
  for (; length >= kLaneBytes; length -= kLaneBytes, data += kLaneBytes) {
    x = _mm_xor_si128(fold16(x, one_lane), load16(data));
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

// previous carried on over data: the whole 16-byte blocks by fold_bulk (which takes and
// gives the raw register), the last length % 16 bytes by the table.
template <std::uint32_t (*fold_bulk)(std::uint32_t, const std::uint8_t*, std::uint32_t)>
std::uint32_t fold_then_table(std::uint32_t previous, const std::uint8_t* data,
                              std::uint32_t length) {
  const std::uint32_t bulk = length & ~(kLaneBytes - 1);
  const std::uint32_t reg = fold_bulk(~previous, data, bulk);
  return crc32_accumulate_table(~reg, data + bulk, length - bulk);
}

}  // namespace crc32_x86
