// The names an image is saved under, and the plain words for a failed save.
#include <gtest/gtest.h>

#include <string>

#include "app/image_names.h"
#include "app/system_reason.h"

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
  EXPECT_EQ(plain_reason(ERROR_DISK_FULL), "the disk is full");
  EXPECT_EQ(plain_reason(ERROR_HANDLE_DISK_FULL), "the disk is full");
  EXPECT_EQ(plain_reason(ERROR_ACCESS_DENIED), "access is denied");
  EXPECT_EQ(plain_reason(ERROR_SHARING_VIOLATION), "the file is in use by another program");
  EXPECT_EQ(plain_reason(ERROR_WRITE_PROTECT), "the disk is write-protected");
  EXPECT_EQ(plain_reason(ERROR_FILE_EXISTS), "temporary names are used up");
  EXPECT_EQ(plain_reason(ERROR_PATH_NOT_FOUND), "the folder does not exist");
  EXPECT_EQ(plain_reason(ERROR_FILENAME_EXCED_RANGE), "the name is too long");
  EXPECT_EQ(plain_reason(1234), "the system reported error 1234");
}

}  // namespace
