# Cross-compiles for 64-bit Windows (x86_64) with mingw-w64. The same code as the 32-bit
# build; its tests run under Wine's 64-bit loader, which works on every x86-64 kernel,
# also on those that cannot run 32-bit programs.
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(MSXDUMP_MINGW_PREFIX x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
