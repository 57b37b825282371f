// File offsets in the POSIX layer are 64 bits wide on every system: the build asks for
// them on 32-bit ones (cmake/large-files.cmake), and this stops a build that did not get them.
#pragma once

#include <sys/types.h>

static_assert(sizeof(off_t) == 8,
              "off_t must be 64 bits: build with -D_FILE_OFFSET_BITS=64 on 32-bit systems");
