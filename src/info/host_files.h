// The file calls of msxdump-info by UTF-8 path. Paths are UTF-8 throughout the program;
// on Windows they reach the system through its wide (UTF-16) calls, so that any name
// the file system holds can be opened, whatever the ANSI code page.
#pragma once

#include <string>
#include <vector>

#include "platform/api.h"

namespace msxdump::info {

// CreateFile by UTF-8 path; INVALID_HANDLE_VALUE on failure, with the last error set.
HANDLE open_host_file(const std::string& path, DWORD access, DWORD share, DWORD disposition,
                      DWORD flags);

// True when the path names a folder (through a link too).
bool is_host_folder(const std::string& path);

// The files and the folders in a folder, as paths under it, in no particular order; "."
// and ".." are left out. A link to a folder is listed neither way, so that reading a
// tree never loops; a link to a file is a file, and so is anything else that is not a
// folder (a FIFO, a device), for the read to refuse by name. False when the folder
// cannot be read, with the last error set.
bool list_host_folder(const std::string& path, std::vector<std::string>& files,
                      std::vector<std::string>& folders);

}  // namespace msxdump::info
