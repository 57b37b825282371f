// The POSIX console: standard output on a pseudo-terminal gets the colour sequences
// around the text, a file gets plain text, and a closed pipe or a missing descriptor
// is survived with the count still returned.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <string>
#include <unistd.h>

#include "host/console.h"
#include "platform/api.h"

namespace {

const std::string kEndMarker = "\x01<end>";

// Runs the action with descriptor 1 on a raw pseudo-terminal (no newline translation)
// and returns the bytes the terminal received.
std::string capture_terminal(const std::function<void()>& action) {
  int master = -1;
  int slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
    ADD_FAILURE() << "openpty failed";
    return {};
  }
  termios mode{};
  ::tcgetattr(slave, &mode);
  ::cfmakeraw(&mode);
  ::tcsetattr(slave, TCSANOW, &mode);

  std::fflush(stdout);
  const int saved = ::dup(1);
  ::dup2(slave, 1);
  action();
  ::dup2(saved, 1);
  ::close(saved);
  // The terminal delivers asynchronously: read up to a marker written after the action.
  EXPECT_EQ(::write(slave, kEndMarker.data(), kEndMarker.size()),
            static_cast<ssize_t>(kEndMarker.size()));

  std::string received;
  char chunk[4096];
  pollfd ready{master, POLLIN, 0};
  while (received.find(kEndMarker) == std::string::npos && ::poll(&ready, 1, 5000) > 0) {
    const ssize_t n = ::read(master, chunk, sizeof chunk);
    if (n <= 0) break;
    received.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(slave);
  ::close(master);
  const auto end = received.find(kEndMarker);
  EXPECT_NE(end, std::string::npos) << "the terminal output did not arrive";
  return end == std::string::npos ? received : received.substr(0, end);
}

HANDLE stdout_handle() {
  return GetStdHandle(STD_OUTPUT_HANDLE);
}

WORD current_attribute() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  EXPECT_NE(GetConsoleScreenBufferInfo(stdout_handle(), &info), FALSE);
  return info.wAttributes;
}

TEST(ConsoleTerminal, TextIsFramedByColourAndRestore) {
  struct Case {
    const char* name;
    std::int32_t (*call)();
    std::int32_t result;
    std::string expected;
  };
  const Case cases[] = {
      {"red", [] { return con_print_red("%d\n", 42); }, 3, "\x1b[0;91;40m" "42\n" "\x1b[0m"},
      {"green", [] { return con_print_green("ok %s", "done"); }, 7,
       "\x1b[0;92;40m" "ok done" "\x1b[0m"},
      {"empty red still sets and restores", [] { return con_print_red(""); }, 0,
       "\x1b[0;91;40m\x1b[0m"},
      {"plain", [] { return con_print("%d\n", 42); }, 3, "42\n"},
  };
  for (const Case& c : cases) {
    std::int32_t result = -1;
    EXPECT_EQ(capture_terminal([&] { result = c.call(); }), c.expected) << c.name;
    EXPECT_EQ(result, c.result) << c.name;
  }
}

TEST(ConsoleTerminal, EarlierColoursComeBack) {
  const std::string received = capture_terminal([] {
    ASSERT_NE(SetConsoleTextAttribute(stdout_handle(), 0x17), FALSE);  // white on blue
    EXPECT_EQ(con_print_red("x"), 1);
    EXPECT_EQ(current_attribute(), 0x17);
    EXPECT_EQ(con_print_green("y"), 1);
    EXPECT_EQ(current_attribute(), 0x17);
    SetConsoleTextAttribute(stdout_handle(), 0x07);
  });
  EXPECT_EQ(received,
            "\x1b[0;37;44m"
            "\x1b[0;91;40mx\x1b[0;37;44m"
            "\x1b[0;92;40my\x1b[0;37;44m"
            "\x1b[0m");
}

// Win32 colour bits are blue, green, red, intensity; ANSI numbers red 1, green 2, blue 4.
TEST(ConsoleTerminal, AttributesMapToAnsiColours) {
  struct Case {
    WORD attribute;
    const char* expected;
  };
  const Case cases[] = {
      {0x07, "\x1b[0m"},           // the starting colours: the terminal's defaults
      {0x0107, "\x1b[0m"},         // bits above the colours are not drawn
      {0x01, "\x1b[0;34;40m"},     // blue
      {0x02, "\x1b[0;32;40m"},     // green
      {0x04, "\x1b[0;31;40m"},     // red
      {0x06, "\x1b[0;33;40m"},     // red and green: yellow
      {0x09, "\x1b[0;94;40m"},     // bright blue
      {0x0F, "\x1b[0;97;40m"},     // bright white
      {0x00, "\x1b[0;30;40m"},     // black on black
      {0x4F, "\x1b[0;97;41m"},     // bright white on red
      {0xE0, "\x1b[0;30;103m"},    // black on bright yellow
      {0x70, "\x1b[0;30;47m"},     // black on white
  };
  for (const Case& c : cases) {
    const std::string received = capture_terminal([&] {
      EXPECT_NE(SetConsoleTextAttribute(stdout_handle(), c.attribute), FALSE);
      EXPECT_EQ(current_attribute(), c.attribute);
    });
    EXPECT_EQ(received, c.expected) << std::hex << c.attribute;
  }
  capture_terminal([] { SetConsoleTextAttribute(stdout_handle(), 0x07); });
}

TEST(ConsoleTerminal, FileIsNoConsole) {
  char path[] = "/tmp/msxdump-console-XXXXXX";
  const int file = ::mkstemp(path);
  ASSERT_GE(file, 0);
  std::fflush(stdout);
  const int saved = ::dup(1);
  ::dup2(file, 1);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  const BOOL read_ok = GetConsoleScreenBufferInfo(stdout_handle(), &info);
  const BOOL set_ok = SetConsoleTextAttribute(stdout_handle(), 0x0C);
  ::dup2(saved, 1);
  ::close(saved);
  EXPECT_EQ(read_ok, FALSE);
  EXPECT_EQ(set_ok, FALSE);
  EXPECT_EQ(::lseek(file, 0, SEEK_END), 0) << "a refused attribute wrote something";
  ::close(file);
  ::unlink(path);
}

// Win32 reports a write to a closed pipe as a failed write; here it must not end the
// process by SIGPIPE either.
TEST(ConsoleTerminal, ClosedPipeIsSurvived) {
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  ::close(pipe_ends[0]);
  std::fflush(stdout);
  const int saved = ::dup(1);
  ::dup2(pipe_ends[1], 1);
  ::close(pipe_ends[1]);
  const std::int32_t plain = con_print("%d", 12345);
  const std::int32_t red = con_print_red("lost");
  DWORD written = 99;
  const BOOL write_ok = WriteFile(stdout_handle(), "z", 1, &written, nullptr);
  ::dup2(saved, 1);
  ::close(saved);
  EXPECT_EQ(plain, 5);
  EXPECT_EQ(red, 4);
  EXPECT_EQ(write_ok, FALSE);
  EXPECT_EQ(written, 0u);
  sigset_t pending;
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0) << "a SIGPIPE was left pending";
}

TEST(ConsoleTerminal, MissingStandardOutput) {
  std::fflush(stdout);
  const int saved = ::dup(1);
  ::close(1);
  const HANDLE handle = stdout_handle();
  const std::int32_t result = con_print_green("%s", "nowhere");
  ::dup2(saved, 1);
  ::close(saved);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(result, 7);
  EXPECT_EQ(GetStdHandle(0x1234), INVALID_HANDLE_VALUE);
}

}  // namespace
