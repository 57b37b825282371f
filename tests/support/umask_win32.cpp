// Windows has no file-creation mask: a new file takes the attributes its open asks for.
#include "umask.h"

namespace msxdump::test {

ScopedUmask::ScopedUmask(unsigned /*mask*/) {}
ScopedUmask::~ScopedUmask() = default;

}  // namespace msxdump::test
