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
//
// Console input: the terminal's canonical mode is line input, its echo is echo input
// and its signal keys are processed input. Only the terminal's foreground may change
// or read it; a background process that tried would be stopped (SIGTTOU, SIGTTIN), so
// here those calls fail instead, and nothing ever waits on a terminal it cannot read.
#include <sys/ioctl.h>
#include <termios.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "handles.h"
#include "platform/api.h"

#include "last_error.h"

using msxdump::posix::fail;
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

namespace {

// The terminal behind a handle, for the input calls: fails with Win32's answer for a
// handle that is no console.
int input_terminal(HANDLE handle) {
  const int fd = terminal_fd(handle);
  if (fd < 0) SetLastError(ERROR_INVALID_HANDLE);
  return fd;
}

bool in_foreground(int fd) { return ::tcgetpgrp(fd) == ::getpgrp(); }

// Holds SIGTTOU off while a foreground process changes its terminal: should the
// process be moved to the background meanwhile, the change fails rather than stopping it.
class TerminalChangeGuard {
 public:
  TerminalChangeGuard() {
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGTTOU);
    ::pthread_sigmask(SIG_BLOCK, &block, &saved_);
  }
  ~TerminalChangeGuard() { ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  TerminalChangeGuard(const TerminalChangeGuard&) = delete;
  TerminalChangeGuard& operator=(const TerminalChangeGuard&) = delete;

 private:
  sigset_t saved_{};
};

std::atomic<UINT> g_error_mode{0};

}  // namespace

BOOL GetConsoleMode(HANDLE console, LPDWORD mode) {
  const int fd = input_terminal(console);
  termios settings{};
  if (fd < 0) return FALSE;
  if (mode == nullptr) return fail(ERROR_INVALID_PARAMETER);
  if (::tcgetattr(fd, &settings) != 0) return fail(ERROR_INVALID_HANDLE);
  *mode = ((settings.c_lflag & ISIG) != 0 ? ENABLE_PROCESSED_INPUT : 0) |
          ((settings.c_lflag & ICANON) != 0 ? ENABLE_LINE_INPUT : 0) |
          ((settings.c_lflag & ECHO) != 0 ? ENABLE_ECHO_INPUT : 0);
  return TRUE;
}

BOOL SetConsoleMode(HANDLE console, DWORD mode) {
  const int fd = input_terminal(console);
  if (fd < 0) return FALSE;
  // As on Windows, echo goes only with line input.
  if ((mode & ENABLE_ECHO_INPUT) != 0 && (mode & ENABLE_LINE_INPUT) == 0)
    return fail(ERROR_INVALID_PARAMETER);
  if (!in_foreground(fd)) return fail(ERROR_ACCESS_DENIED);
  termios settings{};
  if (::tcgetattr(fd, &settings) != 0) return fail(ERROR_INVALID_HANDLE);
  const auto set = [&](tcflag_t flag, bool on) {
    settings.c_lflag = on ? (settings.c_lflag | flag) : (settings.c_lflag & ~flag);
  };
  set(ISIG, (mode & ENABLE_PROCESSED_INPUT) != 0);
  set(ICANON, (mode & ENABLE_LINE_INPUT) != 0);
  set(ECHO, (mode & ENABLE_ECHO_INPUT) != 0);
  // Without line input a read returns as soon as one character has come.
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  const TerminalChangeGuard guard;
  return ::tcsetattr(fd, TCSANOW, &settings) == 0 ? TRUE : fail(ERROR_ACCESS_DENIED);
}

BOOL ReadConsoleA(HANDLE console, LPVOID buffer, DWORD chars_to_read, LPDWORD chars_read,
                  LPVOID /*input_control*/) {
  const int fd = input_terminal(console);
  if (chars_read != nullptr) *chars_read = 0;
  if (fd < 0) return FALSE;
  if (buffer == nullptr || chars_to_read == 0) return fail(ERROR_INVALID_PARAMETER);
  // With SIGTTIN ignored, a read from the background fails (EIO) instead of stopping us.
  struct sigaction ignore {};
  struct sigaction saved {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGTTIN, &ignore, &saved);
  ssize_t n = -1;
  do {
    n = ::read(fd, buffer, chars_to_read);
  } while (n < 0 && errno == EINTR);
  const int error = errno;
  ::sigaction(SIGTTIN, &saved, nullptr);
  if (n < 0) return fail(error == EIO ? ERROR_ACCESS_DENIED : ERROR_GEN_FAILURE);
  if (chars_read != nullptr) *chars_read = static_cast<DWORD>(n);
  return TRUE;
}

BOOL FlushConsoleInputBuffer(HANDLE console) {
  const int fd = input_terminal(console);
  if (fd < 0) return FALSE;
  if (!in_foreground(fd)) return fail(ERROR_ACCESS_DENIED);
  const TerminalChangeGuard guard;
  return ::tcflush(fd, TCIFLUSH) == 0 ? TRUE : fail(ERROR_ACCESS_DENIED);
}

DWORD GetConsoleProcessList(LPDWORD process_list, DWORD process_count) {
  const int tty = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  const pid_t session = ::tcgetsid(tty);
  ::close(tty);
  const pid_t self = ::getpid();
  DWORD processes[2] = {static_cast<DWORD>(self), static_cast<DWORD>(session)};
  const DWORD count = session == self || session < 0 ? 1 : 2;
  if (process_list != nullptr && process_count >= count) {
    for (DWORD i = 0; i < count; ++i) process_list[i] = processes[i];
  }
  return count;
}

UINT SetErrorMode(UINT mode) { return g_error_mode.exchange(mode); }

UINT GetErrorMode() { return g_error_mode.load(); }
