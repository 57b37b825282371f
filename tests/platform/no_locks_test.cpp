// The file layer on a file system that keeps no locks: every open file description
// lock fails with ENOLCK, as it does where the file system has no lock support. The
// opens then behave as if every handle shared everything, and nothing else changes.
// This program replaces fcntl() for the whole process, so it holds only these tests.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/api.h"
#include "test_drive.h"

namespace {

bool g_refuse_locks = false;

}  // namespace

extern "C" int fcntl(int fd, int command, ...) {
  va_list args;
  va_start(args, command);
  // Every command this process uses takes an int or a pointer, both passed in one
  // register: forwarding the word as it came keeps either.
  const auto argument = va_arg(args, unsigned long);
  va_end(args);
  const bool lock = command == F_OFD_SETLK || command == F_OFD_SETLKW || command == F_OFD_GETLK;
  if (g_refuse_locks && lock) {
    errno = ENOLCK;
    return -1;
  }
  // The system call, not the C library's fcntl symbol: on a 32-bit system with 64-bit
  // offsets <fcntl.h> binds fcntl() to another entry point (fcntl64, __fcntl_time64),
  // which this definition then stands for, and the plain symbol reads a narrower struct flock.
#if defined(SYS_fcntl64)
  return static_cast<int>(::syscall(SYS_fcntl64, fd, command, argument));
#else
  return static_cast<int>(::syscall(SYS_fcntl, fd, command, argument));
#endif
}

namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(NoLockSupport, OpensAreNeverRefused) {
  const fs::path folder = msxdump::test::make_temp_folder("no-locks");
  const std::string file = (folder / "f").string();
  std::ofstream(file, std::ios::binary) << "0123456789";

  // With locks, the second open is refused: the test sees the layer's own answer.
  HANDLE holder = CreateFileA(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  EXPECT_EQ(CreateFileA(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  CloseHandle(holder);

  g_refuse_locks = true;
  holder = CreateFileA(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  HANDLE writer = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  EXPECT_NE(writer, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  EXPECT_NE(WriteFile(writer, "new", 3, &written, nullptr), FALSE);
  CloseHandle(writer);
  char buffer[16] = {};
  DWORD read = 0;
  EXPECT_NE(ReadFile(holder, buffer, sizeof buffer, &read, nullptr), FALSE);
  EXPECT_EQ(std::string(buffer, read), "new");
  EXPECT_EQ(contents(file), "new");
  EXPECT_NE(MoveFileExA(file.c_str(), (folder / "g").string().c_str(), 0), FALSE);
  EXPECT_NE(DeleteFileA((folder / "g").string().c_str()), FALSE);
  CloseHandle(holder);
  g_refuse_locks = false;

  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

}  // namespace
