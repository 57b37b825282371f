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
