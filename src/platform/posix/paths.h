// Win32 path forms on POSIX: "X:\NAME" lives in drive X's directory.
#pragma once

#include <optional>
#include <string>

#include "platform/api.h"

namespace msxdump::posix {

// The native path for a Win32-style name. "X:\DIR\NAME" (or "X:/DIR/NAME", or a bare
// "X:") becomes drive X's directory followed by DIR/NAME; any other name, "d:x.rom" among
// them, is an ordinary path and passes unchanged.
//
// A drive letter names the volume that was at its directory when the letter was first
// resolved, as a Windows drive letter names one volume: while that volume stays, its
// paths go through a descriptor of its root, so they reach it even if its mount point
// changes hands meanwhile; once another volume or folder is found at the directory, or
// none, every name on the drive is refused with ERROR_NOT_READY, as Windows refuses a
// drive whose volume went away. Nothing meant for the device is ever created in the
// bare folder that an unmount leaves behind.
//
// Empty when the name refers to a drive letter that the table does not hold
// (ERROR_PATH_NOT_FOUND) or to a volume that has gone (ERROR_NOT_READY); the reason is
// put in *error when it is given.
std::optional<std::string> native_path(const char* name, DWORD* error = nullptr);

// Forgets every volume pinned so far (for tests that reuse a folder for a new volume).
void forget_pinned_volumes();

}  // namespace msxdump::posix
