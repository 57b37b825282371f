// The CRC-32 instructions this CPU has, on aarch64 Linux: the kernel's hardware
// capabilities (getauxval(AT_HWCAP)), which it sets only for instructions that user code
// may run; glibc's sys/auxv.h names the bits. The build takes this file in place of
// crc32_probe_cpuid.cpp for aarch64 Linux.
#include <sys/auxv.h>

#include "crypto/crc32_internal.h"

Crc32CpuPaths probe_crc32_cpu() {
  const unsigned long hwcap = getauxval(AT_HWCAP);
  Crc32CpuPaths paths;
  paths.armv8_crc = (hwcap & HWCAP_CRC32) != 0;
  // The folding path ends in CRC instructions, so it needs both.
  paths.armv8_pmull = paths.armv8_crc && (hwcap & HWCAP_PMULL) != 0;
  return paths;
}
