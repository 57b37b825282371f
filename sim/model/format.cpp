// printf-style formatting into a std::string.
#include "model/format.h"

#include <cstdarg>
#include <cstdio>

namespace msxsim {

// Measures the text with a first vsnprintf, on a copy because that call uses up its argument list,
// then writes it with a second. A failed or empty format gives an empty string.
std::string format_line(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text;
  if (length > 0) {
    text.resize(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<std::size_t>(length));
  }
  va_end(args);
  return text;
}

}  // namespace msxsim
