// Which CRC-32 paths this CPU can run, from the probe that the build picks for the
// architecture (crc32_probe_cpuid.cpp or crc32_probe_hwcap.cpp), asked once.
#include "crypto/crc32_internal.h"

namespace {

const Crc32CpuPaths& cpu_paths() {
  static const Crc32CpuPaths paths = probe_crc32_cpu();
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
      return cpu_paths().armv8_crc;
    case Crc32Path::armv8_pmull:
      return cpu_paths().armv8_pmull;
  }
  return false;
}

bool crc32_clmul_supported() { return crc32_path_supported(Crc32Path::clmul); }

bool crc32_clmul_avx_supported() { return cpu_paths().clmul_avx; }
