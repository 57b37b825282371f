// Reads of device files opened past the cache: ReadFile itself (see uncached_read.h).
#include "device/uncached_read.h"

BOOL read_uncached(HANDLE file, void* dest, DWORD length, DWORD* got) {
  return ReadFile(file, dest, length, got, nullptr);
}
