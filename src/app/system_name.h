// The operating system a run happened on, for the --report file.
#pragma once

#include <string>

// "Linux 6.1.0-13-amd64 x86_64", "Windows 10.0.19045", and the like; the build picks the
// file (system_name_posix.cpp or system_name_win32.cpp), as it picks the platform layer's.
std::string system_name();
