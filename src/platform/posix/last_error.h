// The calling thread's Win32 last error, and how POSIX errors translate to it.
#pragma once

#include <string>

#include "platform/api.h"

namespace msxdump::posix {

// The Win32 code for errno value `error` from a call on `path` (empty when the call
// named no path). A missing file is ERROR_FILE_NOT_FOUND, a missing folder on its way
// ERROR_PATH_NOT_FOUND, as Windows tells the two apart.
DWORD error_code(int error, const std::string& path = {});

// Sets the last error and returns FALSE, for the failure paths of the calls.
BOOL fail(DWORD error_code);
BOOL fail_errno(int error, const std::string& path = {});

}  // namespace msxdump::posix
