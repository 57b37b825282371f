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

#include "platform/own_calls.h"

// Windows only: FindFirstFileW over the user's files by UTF-8 pattern, with redirection
// off as for the user's file calls of own_calls.h; FindNextFileW and FindClose then go on the handle.
HANDLE find_first_user_file(LPCSTR pattern, WIN32_FIND_DATAW* found);
