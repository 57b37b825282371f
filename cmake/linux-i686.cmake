# Builds for 32-bit x86 Linux (i686) on an x86-64 Debian: the system's g++ with -m32
# (g++-multilib), i386 libraries from Debian's multiarch packages, and the libgcrypt and
# libgpg-error development files, whose Debian packages cannot sit beside the native
# ones, unpacked into MSXDUMP_I386_DEV_ROOT by scripts/install-deps. Test programs run
# through scripts/linux32-run: natively where the kernel runs 32-bit programs, else
# under qemu-i386.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)

set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT -m32)
set(CMAKE_CXX_FLAGS_INIT -m32)

set(MSXDUMP_I386_DEV_ROOT /opt/msxdump/i386 CACHE PATH
    "libgcrypt and libgpg-error development files for i386, unpacked from Debian's packages")
set(MSXDUMP_MULTIARCH_DEV_ROOT ${MSXDUMP_I386_DEV_ROOT})
set(MSXDUMP_MULTIARCH_RUN linux32-run)
include(${CMAKE_CURRENT_LIST_DIR}/debian-multiarch-common.cmake)
