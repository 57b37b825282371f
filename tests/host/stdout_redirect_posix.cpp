// Standard output redirect on POSIX: descriptor 1 is pointed at the file with dup2.
#include <cstdio>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

#include "stdout_capture.h"

namespace msxdump::test {

std::intptr_t redirect_stdout(const std::string& path) {
  const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int saved = ::dup(1);
  if (file < 0 || saved < 0 || ::dup2(file, 1) < 0) throw std::runtime_error("cannot redirect stdout");
  ::close(file);
  return saved;
}

void restore_stdout(std::intptr_t token) {
  std::fflush(stdout);
  ::dup2(static_cast<int>(token), 1);
  ::close(static_cast<int>(token));
}

}  // namespace msxdump::test
