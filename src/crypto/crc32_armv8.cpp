// CRC-32 with ARMv8's own instructions. The CRC extension's CRC32X, CRC32W, CRC32H and
// CRC32B each carry the raw register of this very checksum (the reflected polynomial,
// without the inversions) over 8, 4, 2 or 1 bytes. Long inputs are folded first, as on x86
// (crc32_clmul.cpp): 128-bit lanes carried down the stream by PMULL and PMULL2, two
// multiplications per lane per step, until one lane is left; two CRC32X then take that
// lane, which spares the Barrett reduction, and the CRC instructions the bytes after it.
// Each function is compiled for the instructions it needs by target attributes, so the
// rest of the program runs on any ARMv8; crc32_accumulate calls one only after the kernel
// has said that the CPU has them. Little-endian only, as every aarch64 Linux system is.
#include "crypto/crc32_internal.h"

#if defined(__aarch64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__

#include <arm_acle.h>
#include <arm_neon.h>

#include <array>
#include <cstdint>

#include "common/byte_order.h"

#define MSXDUMP_CRC_TARGET __attribute__((target("+crc")))
#define MSXDUMP_PMULL_TARGET __attribute__((target("+crc+crypto")))

namespace {

using msxdump::load16_le;
using msxdump::load32_le;
using msxdump::load64_le;

// The raw register reg carried over length bytes of data. Each instruction waits for the
// one before, so the chain runs at CRC32X's latency; unrolling saves only the loop's own
// instructions.
[[gnu::always_inline]] MSXDUMP_CRC_TARGET inline std::uint32_t crc_bytes(
    std::uint32_t reg, const std::uint8_t* data, std::uint32_t length) {
  for (; length >= 32; length -= 32, data += 32) {
    reg = __crc32d(reg, load64_le(data));
    reg = __crc32d(reg, load64_le(data + 8));
    reg = __crc32d(reg, load64_le(data + 16));
    reg = __crc32d(reg, load64_le(data + 24));
  }
  for (; length >= 8; length -= 8, data += 8) reg = __crc32d(reg, load64_le(data));
  if ((length & 4) != 0) {
    reg = __crc32w(reg, load32_le(data));
    data += 4;
  }
  if ((length & 2) != 0) {
    reg = __crc32h(reg, load16_le(data));
    data += 2;
  }
  if ((length & 1) != 0) reg = __crc32b(reg, *data);
  return reg;
}

constexpr std::uint32_t kLaneBytes = 16;
// Lanes folded side by side: four independent multiplications in flight cover PMULL's
// latency of two to three cycles on cores that issue one a cycle, and with 32 vector
// registers none spills. Not measured on hardware (see docs/performance.md).
constexpr std::uint32_t kLanes = 4;
constexpr std::uint32_t kStrideBytes = kLanes * kLaneBytes;
static_assert(kArmPmullMinimum >= kStrideBytes, "folding starts from a whole stride");

// The multiplier pair that moves a lane `bytes` further down the stream: its first 64-bit
// half by x^(8 bytes + 32), its second by x^(8 bytes - 32) (see crc32_fold_constant).
struct FoldPair {
  alignas(16) std::uint64_t halves[2];
};

constexpr FoldPair fold_pair(std::uint32_t bytes) {
  return {{crc32_fold_constant(bytes * 8 + 32), crc32_fold_constant(bytes * 8 - 32)}};
}

// Entry k: the pair that moves a lane k lanes on. Entry kLanes is one whole stride.
constexpr auto kFolds = [] {
  std::array<FoldPair, kLanes + 1> folds{};
  for (std::uint32_t k = 1; k <= kLanes; ++k) folds[k] = fold_pair(k * kLaneBytes);
  return folds;
}();

MSXDUMP_PMULL_TARGET inline uint64x2_t load_lane(const std::uint8_t* p) {
  return vreinterpretq_u64_u8(vld1q_u8(p));
}

MSXDUMP_PMULL_TARGET inline uint64x2_t load_pair(const FoldPair& pair) {
  return vld1q_u64(pair.halves);
}

// The lane moved down the stream by the distance that the pair encodes: PMULL multiplies
// the first halves, PMULL2 the second ones.
MSXDUMP_PMULL_TARGET inline uint64x2_t fold16(uint64x2_t lane, uint64x2_t pair) {
  const poly64x2_t l = vreinterpretq_p64_u64(lane);
  const poly64x2_t k = vreinterpretq_p64_u64(pair);
  const poly128_t first = vmull_p64(vgetq_lane_p64(l, 0), vgetq_lane_p64(k, 0));
  const poly128_t second = vmull_high_p64(l, k);
  return veorq_u64(vreinterpretq_u64_p128(first), vreinterpretq_u64_p128(second));
}

}  // namespace

MSXDUMP_CRC_TARGET std::uint32_t crc32_accumulate_armv8_crc(std::uint32_t previous,
                                                            const std::uint8_t* data,
                                                            std::uint32_t length) {
  return ~crc_bytes(~previous, data, length);
}

MSXDUMP_PMULL_TARGET std::uint32_t crc32_accumulate_armv8_pmull(std::uint32_t previous,
                                                                const std::uint8_t* data,
                                                                std::uint32_t length) {
  if (length < kArmPmullMinimum) return ~crc_bytes(~previous, data, length);

  // The raw register joins the first four bytes: a register is the same as those bytes
  // XORed into the message with a zero register.
  uint64x2_t lanes[kLanes];
  for (std::uint32_t k = 0; k < kLanes; ++k) lanes[k] = load_lane(data + k * kLaneBytes);
  lanes[0] = veorq_u64(lanes[0], vsetq_lane_u64(~previous, vdupq_n_u64(0), 0));
  data += kStrideBytes;
  length -= kStrideBytes;

  const uint64x2_t stride = load_pair(kFolds[kLanes]);
  for (; length >= kStrideBytes; length -= kStrideBytes, data += kStrideBytes) {
#pragma GCC unroll 4
    for (std::uint32_t k = 0; k < kLanes; ++k) {
      lanes[k] = veorq_u64(fold16(lanes[k], stride), load_lane(data + k * kLaneBytes));
    }
  }

  // Every lane moved onto the last one, each by its own distance, all at once.
  uint64x2_t x = lanes[kLanes - 1];
#pragma GCC unroll 4
  for (std::uint32_t k = 0; k + 1 < kLanes; ++k) {
    x = veorq_u64(x, fold16(lanes[k], load_pair(kFolds[kLanes - 1 - k])));
  }
  // The lane is 16 bytes whose checksum from a zero register is the register after
  // everything folded into it.
  std::uint32_t reg = __crc32d(0, vgetq_lane_u64(x, 0));
  reg = __crc32d(reg, vgetq_lane_u64(x, 1));
  return ~crc_bytes(reg, data, length);
}

#else  // no ARMv8 CRC instructions on this architecture

std::uint32_t crc32_accumulate_armv8_crc(std::uint32_t previous, const std::uint8_t* data,
                                         std::uint32_t length) {
  return crc32_accumulate_table(previous, data, length);
}

std::uint32_t crc32_accumulate_armv8_pmull(std::uint32_t previous, const std::uint8_t* data,
                                           std::uint32_t length) {
  return crc32_accumulate_table(previous, data, length);
}

#endif
