// The Win32 console calls on POSIX. The standard handles are descriptors 0, 1 and 2.
// A terminal stands in for the console: the process has one text attribute, the last
// one set (white on black at start), and setting it writes the matching ANSI colour
// sequence to the terminal. A handle that is not a terminal is no console: reading or
// setting its attribute fails, as it does on Windows for a redirected handle.
//
// White on black (0x07), the attribute a console starts with, is drawn as the
// terminal's own default colours (SGR 0) rather than forced white on black, so that
// restoring it leaves a terminal with a light or custom theme as it was found.
// Attribute bits above the two colours are kept but not drawn.
#include <sys/ioctl.h>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "handles.h"
#include "platform/api.h"

using msxdump::posix::fd_handle;
using msxdump::posix::handle_fd;

namespace {

constexpr WORD kStartAttribute = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;

// Shared by every handle, as one console is shared by a process's standard handles.
// Two threads that set it at once race, exactly as on a real console.
std::atomic<WORD> g_text_attribute{kStartAttribute};

int terminal_fd(HANDLE handle) {
  const int fd = handle_fd(handle);
  return fd >= 0 && ::isatty(fd) == 1 ? fd : -1;
}

// Win32 numbers the colour bits blue, green, red from bit 0; ANSI red, green, blue.
int ansi_colour(WORD colour) {
  const int rgb = ((colour & 1) << 2) | (colour & 2) | ((colour & 4) >> 2);
  return (colour & 8) != 0 ? 60 + rgb : rgb;  // intensity: the bright range 90-97/100-107
}

}  // namespace

HANDLE GetStdHandle(DWORD std_handle) {
  int fd = -1;
  if (std_handle == STD_INPUT_HANDLE) fd = 0;
  if (std_handle == STD_OUTPUT_HANDLE) fd = 1;
  if (std_handle == STD_ERROR_HANDLE) fd = 2;
  if (fd < 0) return INVALID_HANDLE_VALUE;
  // A process started without the descriptor has no such handle: null, as on Windows.
  return ::fcntl(fd, F_GETFD) == -1 ? nullptr : fd_handle(fd);
}

BOOL GetConsoleScreenBufferInfo(HANDLE console, CONSOLE_SCREEN_BUFFER_INFO* info) {
  const int fd = terminal_fd(console);
  if (fd < 0 || info == nullptr) return FALSE;
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
    size.ws_col = 80;
    size.ws_row = 25;
  }
  const auto columns = static_cast<SHORT>(size.ws_col > 0x7FFF ? 0x7FFF : size.ws_col);
  const auto rows = static_cast<SHORT>(size.ws_row > 0x7FFF ? 0x7FFF : size.ws_row);
  *info = CONSOLE_SCREEN_BUFFER_INFO{};
  info->dwSize = {columns, rows};
  info->dwCursorPosition = {0, 0};  // a terminal does not tell without a round trip
  info->wAttributes = g_text_attribute.load();
  info->srWindow = {0, 0, static_cast<SHORT>(columns - 1), static_cast<SHORT>(rows - 1)};
  info->dwMaximumWindowSize = {columns, rows};
  return TRUE;
}

BOOL SetConsoleTextAttribute(HANDLE console, WORD attributes) {
  if (terminal_fd(console) < 0) return FALSE;
  char sequence[16];
  int length = 0;
  if ((attributes & 0xFF) == kStartAttribute) {
    length = std::snprintf(sequence, sizeof sequence, "\x1b[0m");
  } else {
    length = std::snprintf(sequence, sizeof sequence, "\x1b[0;%d;%dm",
                           30 + ansi_colour(attributes & 0x0F),
                           40 + ansi_colour((attributes >> 4) & 0x0F));
  }
  g_text_attribute.store(attributes);
  DWORD written = 0;
  return WriteFile(console, sequence, static_cast<DWORD>(length), &written, nullptr) != FALSE &&
                 written == static_cast<DWORD>(length)
             ? TRUE
             : FALSE;
}
