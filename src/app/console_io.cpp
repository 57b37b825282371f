// The run's messages and its key wait, through the standard library's streams.
#include "app/console_io.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "host/program_session.h"
#include "platform/api.h"

namespace {

std::string formatted(const char* format, va_list args) {
  va_list again;
  va_copy(again, args);
  char small[512];
  const int length = std::vsnprintf(small, sizeof small, format, args);
  std::string text;
  if (length < 0) {
    text.clear();
  } else if (static_cast<std::size_t>(length) < sizeof small) {
    text.assign(small, static_cast<std::size_t>(length));
  } else {
    text.resize(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    text.pop_back();
  }
  va_end(again);
  return text;
}

// Paths and names are UTF-8. Text of plain ASCII goes out as it always has; other text
// is shown on a console as the console shows letters (a console of another code page
// would show the bytes as other letters), and goes to a file or a pipe as UTF-8.
void put(std::FILE* stream, DWORD handle_id, const std::string& text) {
  bool ascii = true;
  for (const char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  std::fflush(stream);
  if (ascii || !write_console_utf8(GetStdHandle(handle_id), text.data(), static_cast<DWORD>(text.size())))
    std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

}  // namespace

void say(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = formatted(format, args);
  va_end(args);
  put(stdout, STD_OUTPUT_HANDLE, text);
}

void complain(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = formatted(format, args);
  va_end(args);
  put(stderr, STD_ERROR_HANDLE, text);
}

void wait_for_key(bool no_wait, const char* notice) {
  if (!no_wait) wait_for_one_key(notice);
}

bool output_is_console() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != FALSE;
}
