// Win32 path forms on POSIX: "X:\NAME" lives in drive X's directory.
#pragma once

#include <optional>
#include <string>

namespace msxdump::posix {

// The native path for a Win32-style name. "X:\DIR\NAME" (or "X:/DIR/NAME", or a bare
// "X:") becomes drive X's directory followed by DIR/NAME; any other name, "d:x.rom" among
// them, is an ordinary path and passes unchanged.
// Empty when the name refers to a drive letter that the table does not hold.
std::optional<std::string> native_path(const char* name);

}  // namespace msxdump::posix
