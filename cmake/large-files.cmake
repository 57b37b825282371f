# 64-bit file offsets, and where glibc offers it a 64-bit time_t, on 32-bit POSIX systems
# (i386, armhf), where both default to 32 bits; 64-bit systems have them already. A 32-bit
# off_t would wrap offsets past 2 GiB and put the share-mode locks, which sit far beyond
# any data, at offsets that real data reaches.
include(CheckCXXSourceCompiles)

if(NOT WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
  add_compile_definitions(_FILE_OFFSET_BITS=64)
  # glibc 2.34 and later honour _TIME_BITS=64; older ones ignore it, hence the check.
  # Only the code that links the library gets it: a library whose interface carries a
  # time_t, as libfuse's struct stat does for msxdump-sim, keeps the time_t its 32-bit
  # package was built with.
  set(CMAKE_REQUIRED_DEFINITIONS -D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64)
  check_cxx_source_compiles("
    #include <ctime>
    static_assert(sizeof(std::time_t) == 8);
    int main() { return 0; }" MSXDUMP_HAVE_TIME_BITS_64)
  unset(CMAKE_REQUIRED_DEFINITIONS)
  # Every layer takes it where it is there (msxdump_add_layer): a time_t in one header
  # must mean the same in all.
endif()
