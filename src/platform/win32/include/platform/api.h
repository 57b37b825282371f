// The Win32 calls the system uses. On Windows they are the real API.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <shlobj.h>

// Beyond Win32, with the same declarations on every platform (see volume.cpp).
// The folder that holds the root of drive `letter`, where the system keeps drives as
// folders: 0 here, where a drive is only its letter.
DWORD drive_root_folder(char letter, LPSTR out, DWORD out_size);
// A lock on the drive's volume itself: ERROR_NOT_SUPPORTED here, where the device is
// claimed by a named mutex instead.
DWORD lock_drive_volume(char letter, HANDLE* lock);
