// Offsets past 2 GiB and 4 GiB through the file calls, on a sparse file of 4.5 GiB: the
// positions, the size and the bytes land where 64-bit offsets put them, on 32-bit
// builds as on 64-bit ones.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "offsets.h"
#include "platform/api.h"
#include "test_drive.h"

namespace {

namespace fs = std::filesystem;

struct Mark {
  const char* name;
  std::uint64_t offset;
  std::string bytes;
};

// Each straddles or passes a limit of a 32-bit offset; none overlaps another.
const Mark kMarks[] = {
    {"across 2 GiB", 0x7FFFFFFCULL, "two-GiB!"},
    {"across 4 GiB", 0xFFFFFFFCULL, "four-GiB"},
    {"past 4 GiB", 0x100000010ULL, "past-4G!"},
    {"at 4.5 GiB", 0x123456789ULL, "far-out!"},
};
constexpr std::uint64_t kEnd = 0x123456789ULL + 8;

// SetFilePointer with a 64-bit distance, answered as a 64-bit position (or -1).
std::int64_t seek(HANDLE file, std::int64_t distance, DWORD method) {
  LONG high = static_cast<LONG>(distance >> 32);
  SetLastError(ERROR_SUCCESS);
  const DWORD low = SetFilePointer(file, static_cast<LONG>(distance & 0xFFFFFFFF), &high, method);
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS) return -1;
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(static_cast<DWORD>(high)) << 32) | low);
}

class LargeFile : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = msxdump::test::make_temp_folder("large-file"); }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  fs::path folder_;
};

TEST_F(LargeFile, PositionsSizeAndBytesPastFourGiB) {
  const std::string path = (folder_ / "sparse.img").string();
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << "last error " << GetLastError();
  for (const Mark& mark : kMarks) {
    EXPECT_EQ(seek(file, static_cast<std::int64_t>(mark.offset), FILE_BEGIN),
              static_cast<std::int64_t>(mark.offset)) << mark.name;
    DWORD written = 0;
    EXPECT_NE(WriteFile(file, mark.bytes.data(), 8, &written, nullptr), FALSE) << mark.name << ", last error "
                                                                                << GetLastError();
    EXPECT_EQ(written, 8u) << mark.name;
  }

  DWORD size_high = 0;
  const DWORD size_low = GetFileSize(file, &size_high);
  EXPECT_EQ((static_cast<std::uint64_t>(size_high) << 32) | size_low, kEnd);
  EXPECT_EQ(seek(file, 0, FILE_END), static_cast<std::int64_t>(kEnd));
  // Back across the 4 GiB line: a negative 64-bit distance from a position above it.
  EXPECT_EQ(seek(file, -static_cast<std::int64_t>(kEnd - 0xFFFFFFF0ULL), FILE_CURRENT), 0xFFFFFFF0LL);

  // The open's share mode still holds: its locks sit far beyond these offsets.
  EXPECT_EQ(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                        0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  ASSERT_NE(CloseHandle(file), FALSE);

  // The bytes are where the offsets say, read past the layer, and read back through it.
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  HANDLE reader = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  for (const Mark& mark : kMarks) {
    std::string direct(8, '\0');
    EXPECT_EQ(::pread(fd, direct.data(), 8, static_cast<off_t>(mark.offset)), 8) << mark.name;
    EXPECT_EQ(direct, mark.bytes) << mark.name;

    std::string through(8, '\0');
    DWORD read = 0;
    EXPECT_EQ(seek(reader, static_cast<std::int64_t>(mark.offset), FILE_BEGIN),
              static_cast<std::int64_t>(mark.offset)) << mark.name;
    EXPECT_NE(ReadFile(reader, through.data(), 8, &read, nullptr), FALSE) << mark.name;
    EXPECT_EQ(through.substr(0, read), mark.bytes) << mark.name;
  }
  std::string gap(4, '\x55');
  EXPECT_EQ(::pread(fd, gap.data(), 4, static_cast<off_t>(0x100000000ULL + 8)), 4);
  EXPECT_EQ(gap, std::string(4, '\0')) << "the hole between the marks is not empty";
  CloseHandle(reader);
  ::close(fd);
}

}  // namespace
