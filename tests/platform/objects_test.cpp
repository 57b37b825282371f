// Named mutexes and file attributes of the POSIX platform layer.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "platform/api.h"
#include "test_drive.h"

namespace {

TEST(NamedMutex, ASecondHolderFindsItTakenUntilTheFirstLetsGo) {
  // One fixed name, so that test runs leave no more than one lock file behind.
  const std::string name = "Global\\msxdump-platform-test";
  HANDLE first = CreateMutexA(nullptr, FALSE, name.c_str());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetLastError(), 0u);

  HANDLE second = CreateMutexA(nullptr, FALSE, name.c_str());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_TRUE(CloseHandle(second));

  // Another name is another mutex.
  HANDLE other = CreateMutexA(nullptr, FALSE, (name + "-other").c_str());
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_TRUE(CloseHandle(other));

  EXPECT_TRUE(CloseHandle(first));
  HANDLE again = CreateMutexA(nullptr, FALSE, name.c_str());
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(GetLastError(), 0u) << "free once its holder closed it";
  EXPECT_TRUE(CloseHandle(again));

  EXPECT_EQ(CreateMutexA(nullptr, FALSE, ""), nullptr);
}

TEST(FileAttributes, TellMissingFilesFoldersAndReadOnlyFiles) {
  const auto folder = msxdump::test::make_temp_folder("attributes");
  const auto file = folder / "image.rom";
  std::ofstream(file) << "x";
  EXPECT_EQ(GetFileAttributesA(file.c_str()), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(GetFileAttributesA(folder.c_str()), FILE_ATTRIBUTE_DIRECTORY);
  ::chmod(file.c_str(), 0444);
  EXPECT_EQ(GetFileAttributesA(file.c_str()), FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(GetFileAttributesA((folder / "missing").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace
