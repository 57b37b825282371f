// CRC-32 by folding with VPCLMULQDQ on wide registers: each 256-bit (AVX2) or 512-bit
// (AVX-512) register holds two or four 128-bit lanes, and one instruction multiplies them
// all. Several registers are carried forward over the stream side by side, folded into one,
// its lanes folded into one 128-bit lane, and that finished as on the 128-bit path. Each
// function is compiled for its features by attributes, so one binary holds every path;
// crc32_accumulate calls one only after the CPU and the OS have said yes to it.
#include "crypto/crc32_internal.h"

#if defined(__x86_64__) || defined(__i386__)

#include <array>

#include "crypto/crc32_x86.h"

#define MSXDUMP_VPCLMUL256_TARGET __attribute__((target("avx2,vpclmulqdq,pclmul,sse4.1")))
#define MSXDUMP_VPCLMUL512_TARGET __attribute__((target("avx512f,avx2,vpclmulqdq,pclmul,sse4.1")))

namespace {

using namespace crc32_x86;

// Registers folded side by side in the main loops, and the shortest input that each wide
// path takes (shorter ones go to the next narrower path). See docs/performance.md for the
// measurements behind them. i686 has 8 vector registers, not 16 or 32, and keeps at most
// four.
constexpr std::uint32_t kYmmRegisters = sizeof(void*) >= 8 ? 8 : 4;
constexpr std::uint32_t kZmmRegisters = 4;
constexpr std::uint32_t kYmmMinimum = 256;
constexpr std::uint32_t kZmmMinimum = 256;

// --- 256-bit registers ----------------------------------------------------------------

constexpr std::uint32_t kYmmBytes = 32;
constexpr std::uint32_t kYmmStride = kYmmRegisters * kYmmBytes;
constexpr auto& kYmmFolds = kFolds<kYmmRegisters, kYmmBytes>;

MSXDUMP_VPCLMUL256_TARGET inline __m256i load32(const std::uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// A load that GCC's generic tuning does not split into two 128-bit halves: split, the
// first loads of a stride went through the stack, which Win64 does not align for 256-bit
// registers. Later loads fold into a XOR and are never split.
MSXDUMP_VPCLMUL256_TARGET inline __m256i load32_whole(const std::uint8_t* p) {
  return _mm256_lddqu_si256(reinterpret_cast<const __m256i*>(p));
}

MSXDUMP_VPCLMUL256_TARGET inline __m256i broadcast256(FoldPair k) {
  return _mm256_broadcastsi128_si256(to_m128(k));
}

MSXDUMP_VPCLMUL256_TARGET inline __m256i fold32(__m256i lanes, __m256i constants) {
  return _mm256_xor_si256(_mm256_clmulepi64_epi128(lanes, constants, 0x00),
                          _mm256_clmulepi64_epi128(lanes, constants, 0x11));
}

MSXDUMP_VPCLMUL256_TARGET inline __m256i with_register(__m256i lanes, std::uint32_t reg) {
  return _mm256_xor_si256(lanes, _mm256_zextsi128_si256(_mm_cvtsi32_si128(static_cast<int>(reg))));
}

// The raw register after data; length is at least kYmmMinimum.
MSXDUMP_VPCLMUL256_TARGET std::uint32_t fold_all256(std::uint32_t reg, const std::uint8_t* data,
                                                    std::uint32_t length) {
  __m256i x;
  if (length >= kYmmStride) {
    __m256i lanes[kYmmRegisters];
#pragma GCC unroll 8
    for (std::uint32_t k = 0; k < kYmmRegisters; ++k) {
      lanes[k] = load32_whole(data + k * kYmmBytes);
    }
    lanes[0] = with_register(lanes[0], reg);
    data += kYmmStride;
    length -= kYmmStride;

    const __m256i stride = broadcast256(kYmmFolds[kYmmRegisters]);
    for (; length >= kYmmStride; length -= kYmmStride, data += kYmmStride) {
#pragma GCC unroll 8
      for (std::uint32_t k = 0; k < kYmmRegisters; ++k) {
        lanes[k] = _mm256_xor_si256(fold32(lanes[k], stride), load32(data + k * kYmmBytes));
      }
    }

    // Every register moved onto the last one, each by its own distance, all at once.
    x = lanes[kYmmRegisters - 1];
#pragma GCC unroll 8
    for (std::uint32_t k = 0; k + 1 < kYmmRegisters; ++k) {
      x = _mm256_xor_si256(x, fold32(lanes[k], broadcast256(kYmmFolds[kYmmRegisters - 1 - k])));
    }
  } else {
    x = with_register(load32_whole(data), reg);
    data += kYmmBytes;
    length -= kYmmBytes;
  }
  const __m256i one_register = broadcast256(kYmmFolds[1]);
  for (; length >= kYmmBytes; length -= kYmmBytes, data += kYmmBytes) {
    x = _mm256_xor_si256(fold32(x, one_register), load32(data));
  }

  // The first 128-bit lane moved onto the second.
  const __m128i folded = fold16(_mm256_castsi256_si128(x), to_m128(kOneLane));
  return finish(_mm_xor_si128(folded, _mm256_extracti128_si256(x, 1)), data, length);
}

// --- 512-bit registers ----------------------------------------------------------------

constexpr std::uint32_t kZmmBytes = 64;
constexpr std::uint32_t kZmmStride = kZmmRegisters * kZmmBytes;
constexpr auto& kZmmFolds = kFolds<kZmmRegisters, kZmmBytes>;

// Entry d: for each 128-bit lane of a register, the pair that moves it onto the last lane
// of the register d registers on (d is at most the distance from the first register of a
// stride to the last whole register after it). Entry 0 leaves the last lane out: zero.
constexpr auto kZmmToLastLane = [] {
  std::array<std::array<std::uint64_t, 8>, 2 * kZmmRegisters - 1> table{};
  for (std::uint32_t d = 0; d < table.size(); ++d) {
    for (std::uint32_t lane = 0; lane < 4; ++lane) {
      const std::uint32_t bytes = d * kZmmBytes + (3 - lane) * kLaneBytes;
      if (bytes == 0) continue;
      table[d][2 * lane] = fold_pair(bytes).first;
      table[d][2 * lane + 1] = fold_pair(bytes).second;
    }
  }
  return table;
}();

MSXDUMP_VPCLMUL512_TARGET inline __m512i load64(const std::uint8_t* p) {
  return _mm512_loadu_si512(p);
}

MSXDUMP_VPCLMUL512_TARGET inline __m512i broadcast512(FoldPair k) {
  return _mm512_broadcast_i32x4(to_m128(k));
}

// The product of both halves of every lane, XORed with next: one fold step in two
// multiplications and one three-way XOR.
MSXDUMP_VPCLMUL512_TARGET inline __m512i fold64(__m512i lanes, __m512i constants, __m512i next) {
  return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(lanes, constants, 0x00),
                                   _mm512_clmulepi64_epi128(lanes, constants, 0x11), next, 0x96);
}

MSXDUMP_VPCLMUL512_TARGET inline __m512i to_last_lane(std::uint32_t registers) {
  return _mm512_loadu_si512(kZmmToLastLane[registers].data());
}

MSXDUMP_VPCLMUL512_TARGET inline __m512i with_register(__m512i lanes, std::uint32_t reg) {
  return _mm512_xor_si512(lanes, _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(reg))));
}

// The raw register after data; length is at least kZmmMinimum.
MSXDUMP_VPCLMUL512_TARGET std::uint32_t fold_all512(std::uint32_t reg, const std::uint8_t* data,
                                                    std::uint32_t length) {
  static_assert(kZmmMinimum >= kZmmStride, "the main loop starts with a whole stride");
  __m512i lanes[kZmmRegisters];
#pragma GCC unroll 8
  for (std::uint32_t k = 0; k < kZmmRegisters; ++k) lanes[k] = load64(data + k * kZmmBytes);
  lanes[0] = with_register(lanes[0], reg);
  data += kZmmStride;
  length -= kZmmStride;

  const __m512i stride = broadcast512(kZmmFolds[kZmmRegisters]);
  for (; length >= kZmmStride; length -= kZmmStride, data += kZmmStride) {
#pragma GCC unroll 8
    for (std::uint32_t k = 0; k < kZmmRegisters; ++k) {
      lanes[k] = fold64(lanes[k], stride, load64(data + k * kZmmBytes));
    }
  }

  // Every 128-bit lane of the registers, and of the whole registers' worth of bytes left,
  // moved straight onto the very last lane, each by its own distance: one multiplication
  // deep, where moving registers onto registers and then lanes onto lanes takes two.
  const std::uint32_t left = length / kZmmBytes;
  const __m512i last = left == 0 ? lanes[kZmmRegisters - 1] : load64(data + (left - 1) * kZmmBytes);
  __m512i sum = fold64(last, to_last_lane(0), _mm512_setzero_si512());
#pragma GCC unroll 8
  for (std::uint32_t k = 0; k + 1 < kZmmRegisters; ++k) {
    sum = fold64(lanes[k], to_last_lane(kZmmRegisters - 1 - k + left), sum);
  }
  if (left > 0) {
    sum = fold64(lanes[kZmmRegisters - 1], to_last_lane(left), sum);
    for (std::uint32_t j = 0; j + 1 < left; ++j) {
      sum = fold64(load64(data + j * kZmmBytes), to_last_lane(left - 1 - j), sum);
    }
  }
  data += left * kZmmBytes;
  length -= left * kZmmBytes;

  // The four lanes of the sum, and the last lane itself, which its zero pair left out.
  const __m256i halves =
      _mm256_xor_si256(_mm512_castsi512_si256(sum), _mm512_extracti64x4_epi64(sum, 1));
  const __m128i y = _mm_xor_si128(
      _mm_xor_si128(_mm256_castsi256_si128(halves), _mm256_extracti128_si256(halves, 1)),
      _mm512_extracti32x4_epi32(last, 3));
  return finish(y, data, length);
}

}  // namespace

// Inputs shorter than a wide register's minimum take the 128-bit folding, in this path's
// encoding.
MSXDUMP_VPCLMUL256_TARGET std::uint32_t crc32_accumulate_vpclmul256(std::uint32_t previous,
                                                                    const std::uint8_t* data,
                                                                    std::uint32_t length) {
  if (length < kLaneBytes) return crc32_accumulate_table(previous, data, length);
  if (length < kYmmMinimum) return ~fold_lanes_all(~previous, data, length);
  return ~fold_all256(~previous, data, length);
}

MSXDUMP_VPCLMUL512_TARGET std::uint32_t crc32_accumulate_vpclmul512(std::uint32_t previous,
                                                                    const std::uint8_t* data,
                                                                    std::uint32_t length) {
  if (length < kLaneBytes) return crc32_accumulate_table(previous, data, length);
  if (length < kZmmMinimum) return ~fold_lanes_all(~previous, data, length);
  return ~fold_all512(~previous, data, length);
}

#else  // no carry-less multiplication on this architecture

std::uint32_t crc32_accumulate_vpclmul256(std::uint32_t previous, const std::uint8_t* data,
                                          std::uint32_t length) {
  return crc32_accumulate_table(previous, data, length);
}

std::uint32_t crc32_accumulate_vpclmul512(std::uint32_t previous, const std::uint8_t* data,
                                          std::uint32_t length) {
  return crc32_accumulate_table(previous, data, length);
}

#endif
