// Console output: format into a buffer in the caller's frame, then one direct write to
// the standard output handle, with the colour saved, set and restored around it.
#include "host/console.h"

#include <cstdarg>

#include "platform/api.h"

namespace {

// The formatter's own limit: 1024 bytes with the terminating zero.
constexpr int kMessageSize = 1024;
constexpr int kMaxMessageLength = kMessageSize - 1;

constexpr WORD kBrightRed = FOREGROUND_RED | FOREGROUND_INTENSITY;      // 0x0C
constexpr WORD kBrightGreen = FOREGROUND_GREEN | FOREGROUND_INTENSITY;  // 0x0A

// The length of the formatted text. Some formatters report 1024 for text they cut to
// 1023 characters; the count is held to what the buffer holds before its zero, so the
// terminating zero is never written out.
std::int32_t format_message(char (&buffer)[kMessageSize], const char* format, va_list args) {
  buffer[0] = '\0';
  if (format == nullptr) return 0;
  const int length = wvsprintfA(buffer, format, args);
  if (length < 0) return 0;
  return length > kMaxMessageLength ? kMaxMessageLength : length;
}

// One write request; a failed or short write is neither repeated nor reported.
void write_message(HANDLE out, const char* text, std::int32_t length) {
  DWORD written = 0;
  WriteFile(out, text, static_cast<DWORD>(length), &written, nullptr);
}

// The colour is changed only when the earlier attribute could be read, so that a
// redirected output receives nothing but the text and a console is never left in a
// colour that nobody can restore.
void write_in_colour(WORD attribute, const char* text, std::int32_t length) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  const bool is_console = GetConsoleScreenBufferInfo(out, &info) != FALSE;
  const WORD saved = info.wAttributes;
  if (is_console) SetConsoleTextAttribute(out, attribute);
  write_message(out, text, length);
  if (is_console) SetConsoleTextAttribute(out, saved);
}

// Formats first, then writes plain (colour null) or in the colour given.
std::int32_t print_message(const WORD* colour, const char* format, va_list args) {
  char buffer[kMessageSize];
  const std::int32_t length = format_message(buffer, format, args);
  if (colour == nullptr) {
    write_message(GetStdHandle(STD_OUTPUT_HANDLE), buffer, length);
  } else {
    write_in_colour(*colour, buffer, length);
  }
  return length;
}

}  // namespace

std::int32_t con_print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::int32_t length = print_message(nullptr, format, args);
  va_end(args);
  return length;
}

std::int32_t con_print_red(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::int32_t length = print_message(&kBrightRed, format, args);
  va_end(args);
  return length;
}

std::int32_t con_print_green(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::int32_t length = print_message(&kBrightGreen, format, args);
  va_end(args);
  return length;
}
