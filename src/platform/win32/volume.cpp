// The platform calls beyond Win32, on Windows: a drive is only its letter, and a volume
// cannot be locked by a program that shares it with the system's own use of it, so the
// device is claimed by a named mutex (see src/device/claim.cpp).
#include "platform/api.h"

DWORD drive_root_folder(char /*letter*/, LPSTR out, DWORD out_size) {
  if (out != nullptr && out_size > 0) out[0] = '\0';
  return 0;
}

DWORD lock_drive_volume(char /*letter*/, HANDLE* lock) {
  if (lock != nullptr) *lock = nullptr;
  return ERROR_NOT_SUPPORTED;
}
