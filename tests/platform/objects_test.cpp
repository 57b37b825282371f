// Named mutexes and file attributes of the POSIX platform layer.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <tuple>

#include "platform/api.h"
#include "paths.h"
#include "test_drive.h"
#include "umask.h"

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

// Whatever another user put at a lock path in /run/lock counts as a held mutex: the
// open neither follows it nor blocks on it, and never goes on unlocked.
TEST(NamedMutex, SomethingPlantedAtTheLockPathCountsAsHeld) {
  const std::string name = "Global\\msxdump-platform-test-planted";
  const std::string path = "/run/lock/msxdump-platform-test-planted.lock";
  if (::access("/run/lock", W_OK) != 0) GTEST_SKIP() << "/run/lock is not writable here";
  const auto elsewhere = msxdump::test::make_temp_folder("planted") / "target";
  std::ofstream(elsewhere) << "";
  struct Plant {
    const char* what;
    bool (*make)(const std::string& path, const std::string& target);
  };
  const Plant plants[] = {
      {"a FIFO", [](const std::string& p, const std::string&) { return ::mkfifo(p.c_str(), 0666) == 0; }},
      {"a symbolic link", [](const std::string& p, const std::string& t) { return ::symlink(t.c_str(), p.c_str()) == 0; }},
      {"a folder", [](const std::string& p, const std::string&) { return ::mkdir(p.c_str(), 0755) == 0; }},
  };
  for (const Plant& plant : plants) {
    ::unlink(path.c_str());
    ::rmdir(path.c_str());
    ASSERT_TRUE(plant.make(path, elsewhere.string())) << plant.what;
    SetLastError(0);
    EXPECT_EQ(CreateMutexA(nullptr, FALSE, name.c_str()), nullptr) << plant.what;
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << plant.what;
  }
  ::rmdir(path.c_str());
  std::error_code ignored;
  std::filesystem::remove_all(elsewhere.parent_path(), ignored);
}

// A lock file made under umask 077 is still readable by every user, so that another
// user's run can open it and find its lock.
TEST(NamedMutex, ALockFileMadeUnderAStrictUmaskIsReadableByAll) {
  const std::string path = "/run/lock/msxdump-platform-test-umask.lock";
  if (::access("/run/lock", W_OK) != 0) GTEST_SKIP() << "/run/lock is not writable here";
  ::unlink(path.c_str());
  HANDLE mutex = nullptr;
  {
    const msxdump::test::ScopedUmask mask(077);
    mutex = CreateMutexA(nullptr, FALSE, "Global\\msxdump-platform-test-umask");
  }
  ASSERT_NE(mutex, nullptr);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
  EXPECT_TRUE(CloseHandle(mutex));
  ::unlink(path.c_str());
}

// A drive letter stays with the volume it named first: once another folder stands at
// its directory, or none, names on the drive fail as on a drive whose volume went away,
// and nothing is made in the folder that took its place.
TEST(DriveLetter, NamesTheVolumeItFirstReachedAndNoOther) {
  const auto root = msxdump::test::make_temp_folder("pinned");
  const auto mount = root / "stick";
  std::filesystem::create_directories(mount);
  std::ofstream(mount / "T-DRIVER.DMP") << "id";
  ASSERT_TRUE(msxdump::test::set_test_drives({{'E', mount}}));
  msxdump::posix::forget_pinned_volumes();
  EXPECT_NE(GetFileAttributesA("E:\\T-DRIVER.DMP"), INVALID_FILE_ATTRIBUTES);
  char label[64] = {};
  EXPECT_TRUE(GetVolumeInformationA("E:\\", label, sizeof label, nullptr, nullptr, nullptr, nullptr, 0));

  // The volume goes; a bare folder of the same name is left in its place.
  std::filesystem::rename(mount, root / "gone");
  std::filesystem::create_directories(mount);
  HANDLE file = CreateFileA("E:\\CMD.CMD", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  EXPECT_EQ(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_NOT_READY);
  EXPECT_EQ(GetFileAttributesA("E:\\T-DRIVER.DMP"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_NOT_READY);
  EXPECT_FALSE(GetVolumeInformationA("E:\\", label, sizeof label, nullptr, nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(GetLastError(), ERROR_NOT_READY);
  EXPECT_FALSE(std::filesystem::exists(mount / "CMD.CMD")) << "nothing made outside the volume";

  // Gone for good: no folder at all is no better.
  std::filesystem::remove(mount);
  EXPECT_EQ(CreateFileA("E:\\CMD.CMD", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_NOT_READY);

  msxdump::posix::forget_pinned_volumes();
  ::unsetenv("MSXDUMP_DRIVES");
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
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

// A link answers for itself, as on Windows, and what is neither file nor folder is a
// device: a save must be able to tell them from a file it may replace.
TEST(FileAttributes, TellLinksAndWhatIsNoFile) {
  const auto folder = msxdump::test::make_temp_folder("attributes");
  std::ofstream(folder / "image.rom") << "x";
  std::filesystem::create_symlink("image.rom", folder / "link.rom");
  std::filesystem::create_symlink("missing.rom", folder / "dangling.rom");
  std::filesystem::create_directory_symlink(".", folder / "folder-link");
  ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
  EXPECT_EQ(GetFileAttributesA((folder / "link.rom").c_str()), FILE_ATTRIBUTE_REPARSE_POINT);
  EXPECT_EQ(GetFileAttributesA((folder / "dangling.rom").c_str()), FILE_ATTRIBUTE_REPARSE_POINT);
  EXPECT_EQ(GetFileAttributesA((folder / "folder-link").c_str()),
            FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesA((folder / "fifo").c_str()), FILE_ATTRIBUTE_DEVICE);
  EXPECT_EQ(GetFileAttributesA("/dev/null"), FILE_ATTRIBUTE_DEVICE);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

// Two names of one file (a hard link) give one identity; another file gives another.
TEST(FileInformation, IdentityIsTheFileNotTheName) {
  const auto folder = msxdump::test::make_temp_folder("identity");
  std::ofstream(folder / "a.rom") << "abc";
  std::ofstream(folder / "other.rom") << "abc";
  std::filesystem::create_hard_link(folder / "a.rom", folder / "b.rom");
  const auto identity = [](const std::filesystem::path& path) {
    HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    BY_HANDLE_FILE_INFORMATION information{};
    EXPECT_NE(GetFileInformationByHandle(file, &information), FALSE) << path;
    CloseHandle(file);
    EXPECT_EQ(information.nFileSizeLow, 3u);
    EXPECT_EQ(information.nNumberOfLinks, path.filename() == "other.rom" ? 1u : 2u);
    return std::tuple(information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow);
  };
  EXPECT_EQ(identity(folder / "a.rom"), identity(folder / "b.rom"));
  EXPECT_NE(identity(folder / "a.rom"), identity(folder / "other.rom"));
  EXPECT_EQ(GetFileInformationByHandle(INVALID_HANDLE_VALUE, nullptr), FALSE);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace
