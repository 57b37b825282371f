// The CRC-32 instructions this CPU has, by CPUID, and whether the OS saves the wide
// registers across task switches, by XGETBV (without that, the first wide instruction
// faults even where CPUID lists it). Off x86 no path but the table; aarch64 Linux builds
// take crc32_probe_hwcap.cpp instead.
#include "crypto/crc32_internal.h"

#if defined(__x86_64__) || defined(__i386__)

#include <cpuid.h>

#include <cstdint>

namespace {

// XCR0 bits: SSE and AVX state (XMM and the upper YMM halves), then the AVX-512 opmask,
// upper ZMM halves of registers 0-15 and registers 16-31.
constexpr std::uint64_t kXcr0Ymm = 0x06;
constexpr std::uint64_t kXcr0Zmm = 0xE6;

// Leaf 7 bits that cpuid.h names differently across compiler versions, by number.
constexpr unsigned kLeaf7EbxAvx2 = 1u << 5;
constexpr unsigned kLeaf7EbxAvx512f = 1u << 16;
constexpr unsigned kLeaf7EcxVpclmulqdq = 1u << 10;

std::uint64_t read_xcr0() {
  std::uint32_t low = 0;
  std::uint32_t high = 0;
  __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (std::uint64_t{high} << 32) | low;
}

}  // namespace

Crc32CpuPaths probe_crc32_cpu() {
  Crc32CpuPaths paths;
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return paths;
  paths.clmul = (ecx & bit_PCLMUL) != 0 && (ecx & bit_SSE4_1) != 0;
  const bool avx = (ecx & bit_AVX) != 0;
  // XGETBV itself is an invalid instruction unless the OS has turned on OSXSAVE.
  const std::uint64_t xcr0 = (ecx & bit_OSXSAVE) != 0 ? read_xcr0() : 0;
  paths.clmul_avx = paths.clmul && avx && (xcr0 & kXcr0Ymm) == kXcr0Ymm;

  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return paths;
  const bool vpclmulqdq = (ecx & kLeaf7EcxVpclmulqdq) != 0;
  paths.vpclmul256 = paths.clmul && avx && vpclmulqdq && (ebx & kLeaf7EbxAvx2) != 0 &&
                     (xcr0 & kXcr0Ymm) == kXcr0Ymm;
  paths.vpclmul512 =
      paths.vpclmul256 && (ebx & kLeaf7EbxAvx512f) != 0 && (xcr0 & kXcr0Zmm) == kXcr0Zmm;
  return paths;
}

#else

Crc32CpuPaths probe_crc32_cpu() { return {}; }

#endif
