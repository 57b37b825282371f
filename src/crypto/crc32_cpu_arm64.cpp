// Which CRC-32 paths this CPU can run, on aarch64 Linux: the kernel's hardware
// capabilities (getauxval(AT_HWCAP)), which it sets only for instructions that user code
// may run; glibc's sys/auxv.h names the bits. The build takes this file in place of
// crc32_cpu.cpp for aarch64 Linux.
#include <sys/auxv.h>

#include "crypto/crc32_internal.h"

namespace {

struct CpuPaths {
  bool crc = false;
  bool pmull = false;
};

CpuPaths probe() {
  const unsigned long hwcap = getauxval(AT_HWCAP);
  CpuPaths paths;
  paths.crc = (hwcap & HWCAP_CRC32) != 0;
  // The folding path ends in CRC instructions, so it needs both.
  paths.pmull = paths.crc && (hwcap & HWCAP_PMULL) != 0;
  return paths;
}

const CpuPaths& cpu_paths() {
  static const CpuPaths paths = probe();
  return paths;
}

}  // namespace

bool crc32_path_supported(Crc32Path path) {
  switch (path) {
    case Crc32Path::table:
      return true;
    case Crc32Path::armv8_crc:
      return cpu_paths().crc;
    case Crc32Path::armv8_pmull:
      return cpu_paths().pmull;
    case Crc32Path::clmul:
    case Crc32Path::vpclmul256:
    case Crc32Path::vpclmul512:
      return false;
  }
  return false;
}

bool crc32_clmul_supported() { return false; }

bool crc32_clmul_avx_supported() { return false; }
