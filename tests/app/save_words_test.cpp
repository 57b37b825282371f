// The names an image is saved under, the plain words for a failed save, the suggested
// command as each shell reads it, and outside text as it is shown.
#include <gtest/gtest.h>

#include <string>

#include "app/command_line.h"
#include "app/console_io.h"
#include "app/path_names.h"
#include "app/save_image.h"

namespace {

TEST(ImageNames, IncompleteAndNumberedFormsKeepTheFolderAndTheExtension) {
  struct Row {
    const char* path;
    const char* incomplete;
    const char* numbered;  // number 1
  };
  const Row rows[] = {
      {"msx_dump.rom", "msx_dump.incomplete.rom", "msx_dump.1.rom"},
      {"a/b.rom", "a/b.incomplete.rom", "a/b.1.rom"},
      {"a\\b.bin", "a\\b.incomplete.bin", "a\\b.1.bin"},
      {"a/b", "a/b.incomplete", "a/b.1"},
      {"dir.d/image", "dir.d/image.incomplete", "dir.d/image.1"},
      {"dir.d\\image", "dir.d\\image.incomplete", "dir.d\\image.1"},
      {".rom", ".rom.incomplete", ".rom.1"},
      {"a/.hidden", "a/.hidden.incomplete", "a/.hidden.1"},
      {"x.tar.gz", "x.tar.incomplete.gz", "x.tar.1.gz"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(incomplete_name(row.path), row.incomplete) << row.path;
    EXPECT_EQ(numbered_name(row.path, 1), row.numbered) << row.path;
  }
  EXPECT_EQ(numbered_name(incomplete_name("msx_dump.rom"), 12), "msx_dump.incomplete.12.rom");
  EXPECT_EQ(file_part("C:\\Users\\me\\msx_dump.rom"), "msx_dump.rom");
  EXPECT_EQ(file_part("/home/me/x"), "x");
  EXPECT_EQ(file_part("x.rom"), "x.rom");
}

TEST(SystemReason, EveryCodeASaveMeetsHasPlainWordsAndOthersTheirNumber) {
  // The codes that creating, writing, flushing and moving a file can end with: each has
  // words of its own, a short phrase that fits after "Reason: " and before a full stop.
  const DWORD save_codes[] = {
      ERROR_FILE_NOT_FOUND,   ERROR_PATH_NOT_FOUND, ERROR_TOO_MANY_OPEN_FILES, ERROR_ACCESS_DENIED,
      ERROR_NOT_ENOUGH_MEMORY, ERROR_WRITE_PROTECT,  ERROR_NOT_READY,           ERROR_GEN_FAILURE,
      ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION, ERROR_HANDLE_DISK_FULL,    ERROR_DISK_FULL,
      ERROR_FILE_EXISTS,       ERROR_ALREADY_EXISTS, ERROR_INVALID_NAME,        ERROR_FILENAME_EXCED_RANGE,
      ERROR_CANT_RESOLVE_FILENAME,
  };
  for (const DWORD code : save_codes) {
    const std::string words = plain_reason(code);
    ASSERT_FALSE(words.empty()) << code;
    EXPECT_EQ(words.find("the system reported"), std::string::npos) << code << " has no words of its own";
    EXPECT_TRUE(words.front() >= 'a' && words.front() <= 'z') << words;
    EXPECT_NE(words.back(), '.') << words;
    EXPECT_EQ(words.find_first_of("\r\n"), std::string::npos) << words;
  }
  // Codes that mean the same to the person at the console read the same.
  EXPECT_EQ(plain_reason(ERROR_DISK_FULL), plain_reason(ERROR_HANDLE_DISK_FULL));
  EXPECT_EQ(plain_reason(ERROR_SHARING_VIOLATION), plain_reason(ERROR_LOCK_VIOLATION));
  EXPECT_EQ(plain_reason(ERROR_FILE_EXISTS), plain_reason(ERROR_ALREADY_EXISTS));
  // Any other code is given by its number, never as words that might mislead.
  EXPECT_EQ(plain_reason(1234), "the system reported error 1234");
}

TEST(ShellWords, APastedCommandGetsTheNameAsSaved) {
  struct Row {
    const char* image;
    const char* posix;
    const char* windows;
  };
  const Row rows[] = {
      {"msx_dump.rom", "msxdump-info msx_dump.rom", "msxdump-info msx_dump.rom"},
      {"C:\\Dumps\\a.rom", "msxdump-info 'C:\\Dumps\\a.rom'", "msxdump-info C:\\Dumps\\a.rom"},
      {"my game.rom", "msxdump-info 'my game.rom'", "msxdump-info \"my game.rom\""},
      {"$HOME.rom", "msxdump-info '$HOME.rom'", "msxdump-info \"$HOME.rom\""},
      {"`id`.rom", "msxdump-info '`id`.rom'", "msxdump-info \"`id`.rom\""},
      {"it's.rom", "msxdump-info 'it'\\''s.rom'", "msxdump-info \"it's.rom\""},
      {"-dash.rom", "msxdump-info -- -dash.rom", "msxdump-info -- -dash.rom"},
      {"-a b.rom", "msxdump-info -- '-a b.rom'", "msxdump-info -- \"-a b.rom\""},
      {"a\"b", "msxdump-info 'a\"b'", "msxdump-info \"a\\\"b\""},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(info_command(row.image, ShellStyle::posix), row.posix) << row.image;
    EXPECT_EQ(info_command(row.image, ShellStyle::windows), row.windows) << row.image;
  }
}

}  // namespace
