# Cross-compiles for 32-bit Windows (i686) with mingw-w64: the program that ships.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(MSXDUMP_MINGW_PREFIX i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
