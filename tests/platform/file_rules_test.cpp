// The POSIX file layer where the Windows builds cannot show it under Wine: the answers
// Windows gives and Wine does not (see the conformance table), share modes between
// processes, and a medium that refuses a direct read.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "handles.h"
#include "loop_medium.h"
#include "platform/api.h"
#include "test_drive.h"

namespace {

namespace fs = std::filesystem;

constexpr DWORD R = GENERIC_READ;
constexpr DWORD W = GENERIC_WRITE;
// Leaves out FILE_SHARE_DELETE, which kShareAll adds. An open that offers kShareAll denies nothing
// to others, so when it is refused with a sharing violation, the cause is the mode of a handle
// already open.
constexpr DWORD kShareRW = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD kShareAll = kShareRW | FILE_SHARE_DELETE;

// Reads through the standard library and not through the layer under test. A file that cannot be
// opened gives an empty string, which then fails the comparison with the expected bytes.
std::string contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// path and open are public because the table of refusals calls them from plain functions that get
// the fixture as a const FileRules&; protected members cannot be reached that way from the derived
// test class.
class FileRules : public ::testing::Test {
 public:
  std::string path(const char* name) const { return (folder_ / name).string(); }
  // The caller owns the returned handle and has to close it, since an open handle keeps its share
  // mode in force for later opens of the file.
  HANDLE open(const char* name, DWORD access, DWORD share, DWORD disposition = OPEN_EXISTING) const {
    return CreateFileA(path(name).c_str(), access, share, nullptr, disposition, 0, nullptr);
  }

 protected:
  void SetUp() override {
    folder_ = msxdump::test::make_temp_folder("file-rules");
    fs::create_directory(folder_ / "d");
    std::ofstream(folder_ / "f", std::ios::binary) << "0123456789";
    std::ofstream(folder_ / "g", std::ios::binary) << "abc";
  }
  void TearDown() override {
    // A case may have left f read-only, so its write permission comes back before the folder is
    // removed.
    fs::permissions(folder_ / "f", fs::perms::owner_write, fs::perm_options::add);
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  fs::path folder_;
};

// Each case fails with its error and leaves f and g as they were.
TEST_F(FileRules, WindowsRefusalsThatWineLetsPass) {
  struct Case {
    const char* name;
    bool read_only_f;
    // Returns TRUE when the operation went through, which is the failure here, and leaves the
    // reason for a refusal in GetLastError. The lambdas capture nothing, so they convert to this
    // plain pointer.
    BOOL (*act)(const FileRules& t);
    DWORD error;
  };
  const Case cases[] = {
      {"open a read-only file for writing", true,
       [](const FileRules& t) { return t.open("f", W, 0) != INVALID_HANDLE_VALUE ? TRUE : FALSE; },
       ERROR_ACCESS_DENIED},
      {"CREATE_ALWAYS on a read-only file", true,
       [](const FileRules& t) { return t.open("f", R, 0, CREATE_ALWAYS) != INVALID_HANDLE_VALUE ? TRUE : FALSE; },
       ERROR_ACCESS_DENIED},
      {"TRUNCATE_EXISTING on a read-only file", true,
       [](const FileRules& t) { return t.open("f", W, 0, TRUNCATE_EXISTING) != INVALID_HANDLE_VALUE ? TRUE : FALSE; },
       ERROR_ACCESS_DENIED},
      {"replace a read-only file", true,
       [](const FileRules& t) { return MoveFileExA(t.path("g").c_str(), t.path("f").c_str(), MOVEFILE_REPLACE_EXISTING); },
       ERROR_ACCESS_DENIED},
      {"replace a file by a folder", false,
       [](const FileRules& t) { return MoveFileExA(t.path("d").c_str(), t.path("f").c_str(), MOVEFILE_REPLACE_EXISTING); },
       ERROR_ACCESS_DENIED},
      {"replace a folder by a file", false,
       [](const FileRules& t) { return MoveFileExA(t.path("f").c_str(), t.path("d").c_str(), MOVEFILE_REPLACE_EXISTING); },
       ERROR_ACCESS_DENIED},
      {"truncate without write access past a handle that does not share writing", false,
       [](const FileRules& t) {
         HANDLE holder = t.open("f", R, FILE_SHARE_READ);
         // Read access alone would agree with the holder; it is CREATE_ALWAYS, which empties the
         // file, that conflicts with a holder sharing only reading.
         HANDLE truncating = t.open("f", R, kShareAll, CREATE_ALWAYS);
         // Saved before the holder is closed and set again afterwards, so that CloseHandle cannot
         // change the code that the loop checks.
         const DWORD error = GetLastError();
         CloseHandle(holder);
         SetLastError(error);
         return truncating != INVALID_HANDLE_VALUE ? TRUE : FALSE; },
       ERROR_SHARING_VIOLATION},
  };
  for (const Case& c : cases) {
    // Replaces the whole mode for each case, so a read-only f from one case does not carry over to
    // the next.
    fs::permissions(folder_ / "f", c.read_only_f ? fs::perms::owner_read : fs::perms::owner_read | fs::perms::owner_write);
    // Cleared so that a code left by the case before cannot pass for this one's.
    SetLastError(0);
    EXPECT_EQ(c.act(*this), FALSE) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
    // Catches a refusal that comes too late, after f has already been emptied or replaced.
    EXPECT_EQ(contents(folder_ / "f"), "0123456789") << c.name;
    EXPECT_EQ(contents(folder_ / "g"), "abc") << c.name;
    EXPECT_TRUE(fs::is_directory(folder_ / "d")) << c.name;
  }
}

// The opens of another process obey a handle's share mode, and closing a second
// handle of the file in the holder's process never lifts it.
TEST_F(FileRules, ShareModesHoldAcrossProcesses) {
  HANDLE holder = open("f", R, FILE_SHARE_READ);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  // Opened and closed before the fork, so the child tests what is left afterwards. Classic POSIX
  // record locks would be gone by then: a process loses them when it closes any descriptor of the
  // file.
  HANDLE reader = open("f", R, kShareAll);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  ASSERT_NE(CloseHandle(reader), FALSE);

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child answers through its exit status, where the five bits add up to 31 at most. It leaves
  // by _exit, because returning would run TearDown in the child and delete the folder that the
  // parent still uses.
  if (child == 0) {
    // One bit per answer that differs from Windows'.
    int wrong = 0;
    HANDLE other_reader = open("f", R, kShareAll);
    if (other_reader == INVALID_HANDLE_VALUE) wrong |= 1;
    if (open("f", W, kShareAll) != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION) wrong |= 2;
    if (open("f", W, kShareAll, CREATE_ALWAYS) != INVALID_HANDLE_VALUE) wrong |= 4;
    // The holder shares reading only, not deletion, so the delete must be refused as well.
    if (DeleteFileA(path("f").c_str()) || GetLastError() != ERROR_SHARING_VIOLATION) wrong |= 8;
    if (open("f", R, 0) != INVALID_HANDLE_VALUE) wrong |= 16;  // denies the holder's read
    _exit(wrong);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "bits: 1 shared read refused, 2 write granted, "
                                       "4 truncation granted, 8 delete granted, 16 exclusive granted";
  EXPECT_EQ(contents(folder_ / "f"), "0123456789");
  ASSERT_NE(CloseHandle(holder), FALSE);
  // Sharing nothing, this open succeeds only if neither the closed holder nor the ended child has
  // left a claim on the file.
  HANDLE writer = open("f", W, 0);
  EXPECT_NE(writer, INVALID_HANDLE_VALUE);
  CloseHandle(writer);
}

// A 2048-byte read is below the medium's sector: the direct read is refused with
// EINVAL and done again through the cache, and the caller gets the bytes.
TEST_F(FileRules, DirectReadBelowTheSectorSizeIsRetried) {
  const msxdump::test::LoopMedium medium(folder_, 4096);
  if (!medium.reason().empty()) GTEST_SKIP() << "no medium with 4096-byte sectors: " << medium.reason();
  std::string data(8192, '\0');
  // Makes every 256-byte block differ from the others, so bytes from a wrong offset show up: byte
  // 0 is 0, while byte 256 is 1792 + 1, which is 1 in its low eight bits.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 256);
  std::ofstream(medium.root() / "T.DMP", std::ios::binary) << data;

  HANDLE file = CreateFileA((medium.root() / "T.DMP").string().c_str(), R, kShareRW, nullptr,
                            OPEN_EXISTING, FILE_FLAG_NO_BUFFERING, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  const int fd = msxdump::posix::handle_fd(file);
  // Without this check the test could pass on a descriptor that never read directly, and the retry
  // would go untested.
  ASSERT_NE(::fcntl(fd, F_GETFL) & O_DIRECT, 0) << "the medium took the open without O_DIRECT";
  // Sector-aligned memory, so that only the length is at fault.
  const std::unique_ptr<char, decltype(&std::free)> buffer(static_cast<char*>(std::aligned_alloc(4096, 4096)),
                                                           &std::free);
  DWORD done = 0;
  EXPECT_NE(ReadFile(file, buffer.get(), 2048, &done, nullptr), FALSE) << "last error " << GetLastError();
  EXPECT_EQ(done, 2048u);
  // Compared inside EXPECT_TRUE so that a mismatch does not print 2048 bytes of binary data.
  EXPECT_TRUE(std::string(buffer.get(), done) == data.substr(0, 2048)) << "the bytes read differ from the file's";
  // The retry clears O_DIRECT on the descriptor itself, so the handle stays with cached reads from
  // then on.
  EXPECT_EQ(::fcntl(fd, F_GETFL) & O_DIRECT, 0);
  CloseHandle(file);
}

}  // namespace
