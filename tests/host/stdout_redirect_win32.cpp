// Standard output redirect on Windows: the process's standard output handle, the one
// that GetStdHandle returns, is replaced by a handle to the file.
#include <cstdio>
#include <stdexcept>

#include "platform/api.h"
#include "stdout_capture.h"

namespace msxdump::test {

namespace {
HANDLE g_saved_stdout = nullptr;
}

std::intptr_t redirect_stdout(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot redirect stdout");
  g_saved_stdout = GetStdHandle(STD_OUTPUT_HANDLE);
  SetStdHandle(STD_OUTPUT_HANDLE, file);
  return reinterpret_cast<std::intptr_t>(file);
}

void restore_stdout(std::intptr_t token) {
  std::fflush(stdout);
  SetStdHandle(STD_OUTPUT_HANDLE, g_saved_stdout);
  CloseHandle(reinterpret_cast<HANDLE>(token));
}

}  // namespace msxdump::test
