// Which CRC-32 paths this CPU can run: CPUID for the instructions, and XGETBV for whether
// the OS saves the wide registers across task switches (without that, the first wide
// instruction faults even where CPUID lists it). Off x86 only the table path; aarch64 Linux
// builds take crc32_cpu_arm64.cpp instead.
#include "crypto/crc32_internal.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

struct CpuPaths {
  bool clmul = false;
  bool clmul_avx = false;
  bool vpclmul256 = false;
  bool vpclmul512 = false;
};

#if defined(__x86_64__) || defined(__i386__)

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

CpuPaths probe() {
  CpuPaths paths;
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

CpuPaths probe() { return {}; }

#endif

const CpuPaths& cpu_paths() {
  static const CpuPaths paths = probe();
  return paths;
}

}  // namespace

bool crc32_path_supported(Crc32Path path) {
  switch (path) {
    case Crc32Path::table:
      return true;
    case Crc32Path::clmul:
      return cpu_paths().clmul;
    case Crc32Path::vpclmul256:
      return cpu_paths().vpclmul256;
    case Crc32Path::vpclmul512:
      return cpu_paths().vpclmul512;
    case Crc32Path::armv8_crc:
    case Crc32Path::armv8_pmull:
      return false;
  }
  return false;
}

bool crc32_clmul_supported() { return crc32_path_supported(Crc32Path::clmul); }

bool crc32_clmul_avx_supported() { return cpu_paths().clmul_avx; }
