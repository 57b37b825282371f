// The one call through which the transport reads a device file opened past the cache.
// It is ReadFile; it stands alone in its own file so that a test can put a medium with
// other rules (4096-byte sectors, say) in its place at link time.
#pragma once

#include "platform/api.h"

BOOL read_uncached(HANDLE file, void* dest, DWORD length, DWORD* got);
