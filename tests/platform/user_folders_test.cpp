// The Documents folder and full path names of the POSIX layer: where each comes from,
// in order, and what Win32 returns when a buffer is too small.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/api.h"
#include "test_drive.h"

namespace {

namespace fs = std::filesystem;

// Sets (or, with nullptr, clears) a variable for the length of a test.
class Setting {
 public:
  Setting(const char* name, const char* value) : name_(name) {
    // The old value is copied before anything changes, because the pointer from getenv() may not
    // survive the setenv() or unsetenv() on the next line. had_ tells a variable that was set but
    // empty from one that was not set at all.
    if (const char* old = ::getenv(name)) old_ = old, had_ = true;
    if (value) ::setenv(name, value, 1); else ::unsetenv(name);
  }
  ~Setting() {
    // Nested settings of one variable unwind in reverse order: no_home below gives HOME back as
    // the temporary folder, then home_setting restores the value from before the test.
    if (had_) ::setenv(name_, old_.c_str(), 1); else ::unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass string literals.
  const char* name_;
  std::string old_;
  bool had_ = false;
};

std::string documents() {
  char path[MAX_PATH] = {};
  // Failure is turned into an empty string, which equals none of the folders the tests expect.
  return SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, path) == S_OK ? path : "";
}

TEST(UserFolders, DocumentsComesFromXdgThenUserDirsThenHome) {
  const fs::path home = msxdump::test::make_temp_folder("home");
  fs::create_directories(home / ".config");
  fs::create_directories(home / "Papers");
  fs::create_directories(home / "Mine");
  std::ofstream(home / ".config" / "user-dirs.dirs") << "# written by hand\n"
                                                         "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n";
  const Setting home_setting("HOME", home.c_str());
  // Cleared so that a value from the caller's environment cannot lead the lookup away from the
  // .config folder made above.
  const Setting config("XDG_CONFIG_HOME", nullptr);
  {
    const Setting xdg("XDG_DOCUMENTS_DIR", (home / "Mine").c_str());
    EXPECT_EQ(documents(), (home / "Mine").string());
  }
  {
    const Setting xdg("XDG_DOCUMENTS_DIR", (home / "missing").c_str());
    EXPECT_EQ(documents(), (home / "Papers").string()) << "a missing folder is passed over";
  }
  const Setting xdg("XDG_DOCUMENTS_DIR", nullptr);
  EXPECT_EQ(documents(), (home / "Papers").string());
  // user-dirs.dirs still names Papers, so this shows that its entry too must exist to be used.
  fs::remove(home / "Papers");
  EXPECT_EQ(documents(), home.string()) << "no documents folder: the home folder";
  char path[MAX_PATH] = {};
  EXPECT_EQ(SHGetFolderPathA(nullptr, 0x001a, nullptr, SHGFP_TYPE_CURRENT, path), E_FAIL)
      << "only the Documents folder is modelled";
  {
    // Now the last candidate is missing as well, and the call has nothing left to return.
    const Setting no_home("HOME", (home / "gone").c_str());
    EXPECT_EQ(SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, path), E_FAIL);
  }
  fs::remove_all(home);
}

TEST(UserFolders, FullPathIsFormedFromTheCurrentFolder) {
  const std::string cwd = fs::current_path().string();
  char full[MAX_PATH] = {};
  char* part = nullptr;
  const std::string want = cwd + "/sub/x.1.rom";
  // On success the length leaves out the terminator: "/abs/y.rom" below gives 10, while a buffer
  // of 4 gives 11, the size to allocate.
  EXPECT_EQ(GetFullPathNameA("./sub/x.1.rom", sizeof full, full, &part), want.size());
  EXPECT_EQ(std::string(full), want);
  EXPECT_STREQ(part, "x.1.rom");
  EXPECT_EQ(GetFullPathNameA("/abs/y.rom", sizeof full, full, nullptr), 10u);
  EXPECT_STREQ(full, "/abs/y.rom");
  char small[4] = {};
  EXPECT_EQ(GetFullPathNameA("/abs/y.rom", sizeof small, small, nullptr), 11u)
      << "too small: the size needed, with the terminator";
  EXPECT_EQ(GetFullPathNameA("", sizeof full, full, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
}

}  // namespace
