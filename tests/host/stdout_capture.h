// Captures what reaches the process's standard output handle, below the C library's
// stream: the handle itself is pointed at a temporary file for the length of an action.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace msxdump::test {

// The bytes that reached the standard output handle while the action ran.
std::string capture_stdout(const std::function<void()>& action);

// The platform part: point the standard output handle at the file and back. The token
// holds whatever restore needs.
std::intptr_t redirect_stdout(const std::string& path);
void restore_stdout(std::intptr_t token);

}  // namespace msxdump::test
