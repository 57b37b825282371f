# Builds for 64-bit ARM Linux (aarch64: Raspberry Pi 3, 4 and 5 with a 64-bit system, and
# other ARMv8 boards) on an x86-64 Debian: Debian's cross compiler aarch64-linux-gnu-g++
# (GCC 12), the arm64 libraries of Debian's multiarch packages, and the libgcrypt and
# libgpg-error development files, whose Debian packages cannot sit beside the native ones,
# unpacked into MSXDUMP_ARM64_DEV_ROOT by scripts/install-deps. Debian 12's cross compiler
# cannot be installed beside g++-multilib, which the 32-bit x86 build needs: apt installs
# its binutils, C library and C++ library (the *-arm64-cross packages), and
# scripts/install-deps unpacks the compiler alone into MSXDUMP_ARM64_GCC_ROOT, from where
# it runs with them; a cross compiler on PATH serves where that folder is missing. Test
# programs run through scripts/arm64-run: under qemu-aarch64's user-mode emulation, or
# directly where the machine runs arm64 programs itself.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(MSXDUMP_ARM64_GCC_ROOT /opt/msxdump/arm64-gcc CACHE PATH
    "Debian's aarch64-linux-gnu cross compiler, unpacked from its packages")
if(EXISTS ${MSXDUMP_ARM64_GCC_ROOT}/usr/bin/aarch64-linux-gnu-g++-12)
  set(CMAKE_C_COMPILER ${MSXDUMP_ARM64_GCC_ROOT}/usr/bin/aarch64-linux-gnu-gcc-12)
  set(CMAKE_CXX_COMPILER ${MSXDUMP_ARM64_GCC_ROOT}/usr/bin/aarch64-linux-gnu-g++-12)
else()
  set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
  set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
endif()

set(MSXDUMP_ARM64_DEV_ROOT /opt/msxdump/arm64 CACHE PATH
    "libgcrypt and libgpg-error development files for arm64, unpacked from Debian's packages")
# The Debian packages are for arm64, whatever the build machine is.
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)

set(MSXDUMP_MULTIARCH_DEV_ROOT ${MSXDUMP_ARM64_DEV_ROOT})
set(MSXDUMP_MULTIARCH_RUN arm64-run)
include(${CMAKE_CURRENT_LIST_DIR}/debian-multiarch-common.cmake)
