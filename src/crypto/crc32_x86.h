// The 128-bit folding steps that every carry-less multiplication path of CRC-32 starts or
// ends with: one lane moved down the stream, a tail of 1 to 15 bytes taken in one fold,
// and 128 bits reduced to the 32-bit register. Included only by the x86 path files; each
// function is compiled for PCLMULQDQ and SSE4.1, a subset of what the wide paths are
// compiled for, so they inline there too.
#pragma once

// GCC 12 warns that the deliberately undefined source of some AVX-512 intrinsics
// (_mm512_undefined_epi32, which broadcasts and extracts pass for their unused merge
// operand) is, or may be, used uninitialized, at the header's line once inlined; quiet it there
// only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)  // clang has no such warning, and would warn of the unknown name
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#pragma GCC diagnostic pop

#include <array>
#include <cstdint>

#include "crypto/crc32_internal.h"

#define MSXDUMP_CLMUL_TARGET __attribute__((target("pclmul,ssse3,sse4.1")))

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

// Entry k: the pair that moves a register of `Bytes` bytes k registers down the stream, for
// k up to Count. A variable, so that it is evaluated at compile time.
template <std::uint32_t Count, std::uint32_t Bytes>
inline constexpr auto kFolds = [] {
  std::array<FoldPair, Count + 1> folds{};
  for (std::uint32_t k = 1; k <= Count; ++k) folds[k] = fold_pair(k * Bytes);
  return folds;
}();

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

// Byte shuffles for a tail of r bytes (1 to 15): the 16 bytes at r move a lane 16 - r
// bytes up, those at 16 + r move it r bytes down. 0x80 makes PSHUFB give a zero byte, and
// its top bit picks the second operand in PBLENDVB.
alignas(16) inline constexpr std::uint8_t kTailShuffles[48] = {
    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};

// x carried over the last r bytes (1 to 15) before end, where x holds the 16 bytes before
// them: without a byte loop, as one 16-byte fold. The 16 + r bytes x, tail read as
// (16 - r zero bytes, x's first r) then (x's last 16 - r, tail): the second is the last 16
// bytes before end, which are in the caller's buffer because x's bytes are, and leading
// zero bytes leave a raw register unchanged.
MSXDUMP_CLMUL_TARGET inline __m128i tail_fold(__m128i x, const std::uint8_t* end, std::uint32_t r) {
  const __m128i up = load16(kTailShuffles + r);
  const __m128i down = load16(kTailShuffles + 16 + r);
  const __m128i first = _mm_shuffle_epi8(x, up);
  const __m128i second = _mm_blendv_epi8(_mm_shuffle_epi8(x, down), load16(end - 16), down);
  return _mm_xor_si128(fold16(first, to_m128(kOneLane)), second);
}

// The raw 32-bit register after x and then the first length bytes of data, where x holds
// the 16 bytes just before data.
[[gnu::always_inline]] MSXDUMP_CLMUL_TARGET inline std::uint32_t finish(__m128i x,
                                                                        const std::uint8_t* data,
                                                                        std::uint32_t length) {
  const __m128i one_lane = to_m128(kOneLane);
  for (; length >= kLaneBytes; length -= kLaneBytes, data += kLaneBytes) {
    x = _mm_xor_si128(fold16(x, one_lane), load16(data));
  }
  if (length > 0) x = tail_fold(x, data + length, length);

  // 128 bits to 64: the first half moved down by 64 bits onto the second.
  const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);
  x = _mm_xor_si128(_mm_clmulepi64_si128(x, one_lane, 0x10), _mm_srli_si128(x, 8));
  // 64 bits to 32 plus the 32 still to reduce.
  const __m128i to32 = _mm_set_epi64x(0, static_cast<long long>(kTo32));
  x = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x, low32), to32, 0x00),
                    _mm_srli_si128(x, 4));
  // Barrett reduction: the remainder of those 64 bits modulo G.
  const __m128i barrett =
      _mm_set_epi64x(static_cast<long long>(kMu), static_cast<long long>(kPoly));
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x, low32), barrett, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), barrett, 0x00);
  x = _mm_xor_si128(x, t);
  return static_cast<std::uint32_t>(_mm_extract_epi32(x, 1));
}

// The first 16 bytes of data with the raw register reg folded in: the lane that the
// stream starts from.
MSXDUMP_CLMUL_TARGET inline __m128i first_lane(std::uint32_t reg, const std::uint8_t* data) {
  return _mm_xor_si128(load16(data), _mm_cvtsi32_si128(static_cast<int>(reg)));
}

// Lanes folded side by side in the main loop of the 128-bit path: enough independent
// multiplications to keep the multiplier busy through its latency. i686 has 8 vector
// registers, not 16, so it keeps half as many lanes to stay clear of spills. Inputs too
// short for a stride of them but of at least four lanes take four, and shorter ones one.
inline constexpr std::uint32_t kLanes = sizeof(void*) >= 8 ? 8 : 4;
inline constexpr std::uint32_t kShortLanes = 4;

// One lane: the raw register reg carried over the first whole strides of Lanes lanes in
// data, which has at least one; data and length are moved past them.
template <std::uint32_t Lanes>
[[gnu::always_inline]] MSXDUMP_CLMUL_TARGET inline __m128i fold_lanes(std::uint32_t reg,
                                                                      const std::uint8_t*& data,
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

// The raw register reg carried over data by 128-bit folding; length is at least 16.
// Inlined into each path, so that it takes that path's instruction encoding: legacy SSE
// code after AVX code that left the upper register halves in use ran at half speed here.
[[gnu::always_inline]] MSXDUMP_CLMUL_TARGET inline std::uint32_t fold_lanes_all(
    std::uint32_t reg, const std::uint8_t* data, std::uint32_t length) {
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

}  // namespace crc32_x86
