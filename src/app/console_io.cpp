// The run's messages and its key wait, through the standard library's streams.
#include "app/console_io.h"

#include <cstdarg>
#include <cstdio>

#include "host/program_session.h"

void say(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::fflush(stdout);
}

void wait_for_key(bool no_wait) {
  if (!no_wait) wait_for_one_key();
}

std::string shown_text(const std::string& text) {
  std::string shown;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      shown += c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      shown += escaped;
    }
  }
  return shown;
}
