# What both Windows cross builds share: mingw-w64's g++ with the -posix thread model
# (which std::thread and GoogleTest need), everything the runtime brings linked in
# statically so that the programs need no DLL beyond those every Windows has, and Wine
# to run the test programs. The including file sets MSXDUMP_MINGW_PREFIX and
# CMAKE_SYSTEM_PROCESSOR.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${MSXDUMP_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MSXDUMP_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${MSXDUMP_MINGW_PREFIX}-windres)
set(CMAKE_AR ${MSXDUMP_MINGW_PREFIX}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${MSXDUMP_MINGW_PREFIX}-gcc-ranlib-posix CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${MSXDUMP_MINGW_PREFIX}-objdump CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${MSXDUMP_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -static takes winpthread (and everything else) from its static archive as well.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test programs run under Wine, through a wrapper that keeps a private prefix and picks
# the Wine loader that matches the program (32-bit or 64-bit).
get_filename_component(_msxdump_source_dir "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${_msxdump_source_dir}/scripts/wine-run")
