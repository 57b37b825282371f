// The file-creation mask on POSIX.
#include <sys/stat.h>

#include "umask.h"

namespace msxdump::test {

ScopedUmask::ScopedUmask(unsigned mask) : saved_(::umask(static_cast<mode_t>(mask))) {}
ScopedUmask::~ScopedUmask() { ::umask(static_cast<mode_t>(saved_)); }

}  // namespace msxdump::test
