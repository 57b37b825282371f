// A POSIX handle is a file descriptor in disguise: the descriptor plus one, so that
// the null handle (0) and INVALID_HANDLE_VALUE (all ones) never name an open file.
#pragma once

#include <cstdint>

#include "platform/api.h"

namespace msxdump::posix {

inline int handle_fd(HANDLE handle) {
  const auto value = reinterpret_cast<std::intptr_t>(handle);
  if (value <= 0 || value > 0x7FFFFFFF) return -1;
  return static_cast<int>(value - 1);
}

inline HANDLE fd_handle(int fd) {
  return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(fd) + 1);
}

}  // namespace msxdump::posix
