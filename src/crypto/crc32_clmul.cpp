// CRC-32 by folding with carry-less multiplication (PCLMULQDQ), after Intel's "Fast CRC
// Computation for Generic Polynomials Using PCLMULQDQ Instruction": several 128-bit lanes
// are carried forward over the stream with two multiplications each, then folded into one
// lane and reduced to 32 bits by Barrett reduction. Compiled for the CPU features it needs
// by function attributes, twice: in legacy SSE encoding, and in VEX encoding for CPUs with
// AVX, where SSE code after AVX code that left the upper register halves in use can run
// at half speed. crc32_accumulate calls one only after asking the CPU for it.
#include "crypto/crc32_internal.h"

#if defined(__x86_64__) || defined(__i386__)

#include "crypto/crc32_x86.h"

using namespace crc32_x86;

#define MSXDUMP_CLMUL_AVX_TARGET __attribute__((target("avx,pclmul,ssse3,sse4.1")))

MSXDUMP_CLMUL_TARGET std::uint32_t crc32_accumulate_clmul_sse(std::uint32_t previous,
                                                              const std::uint8_t* data,
                                                              std::uint32_t length) {
  if (length < kLaneBytes) return crc32_accumulate_table(previous, data, length);
  return ~fold_lanes_all(~previous, data, length);
}

// The same code in VEX encoding.
MSXDUMP_CLMUL_AVX_TARGET std::uint32_t crc32_accumulate_clmul_avx(std::uint32_t previous,
                                                                  const std::uint8_t* data,
                                                                  std::uint32_t length) {
  if (length < kLaneBytes) return crc32_accumulate_table(previous, data, length);
  return ~fold_lanes_all(~previous, data, length);
}

std::uint32_t crc32_accumulate_clmul(std::uint32_t previous, const std::uint8_t* data,
                                     std::uint32_t length) {
  return crc32_clmul_avx_supported() ? crc32_accumulate_clmul_avx(previous, data, length)
                                     : crc32_accumulate_clmul_sse(previous, data, length);
}

#else  // no carry-less multiplication on this architecture

std::uint32_t crc32_accumulate_clmul_sse(std::uint32_t previous, const std::uint8_t* data,
                                         std::uint32_t length) {
  return crc32_accumulate_table(previous, data, length);
}

std::uint32_t crc32_accumulate_clmul_avx(std::uint32_t previous, const std::uint8_t* data,
                                         std::uint32_t length) {
  return crc32_accumulate_table(previous, data, length);
}

std::uint32_t crc32_accumulate_clmul(std::uint32_t previous, const std::uint8_t* data,
                                     std::uint32_t length) {
  return crc32_accumulate_table(previous, data, length);
}

#endif
