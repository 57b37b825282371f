// wvsprintfA called with a pattern and its arguments, for tables of formatter cases.
#pragma once

#include <cstdarg>
#include <string>

#include "platform/api.h"

namespace msxdump::test {

struct Formatted {
  std::string text;
  int result;
};

// The text and the count that wvsprintfA gives for the pattern (at most 1023 characters,
// the formatter's own limit).
inline Formatted format(const char* pattern, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, pattern);
  const int result = wvsprintfA(buffer, pattern, args);
  va_end(args);
  return {buffer, result};
}

}  // namespace msxdump::test
