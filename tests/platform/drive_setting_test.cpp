// The MSXDUMP_DRIVES table and the Win32 path forms of the POSIX platform layer.
#include <gtest/gtest.h>

#include <cstdlib>

#include "drives.h"
#include "paths.h"

namespace {

using msxdump::posix::parse_drive_setting;

TEST(DriveSetting, ParsesLettersPathsAndTypes) {
  const auto table =
      parse_drive_setting("e=/media/stick;F=/run/media/me/MSXDEV/,fixed;G=/mnt/cd,cdrom;H=/net,remote");
  ASSERT_EQ(table.size(), 4u);
  EXPECT_EQ(table[0].letter, 'E');
  EXPECT_EQ(table[0].directory, "/media/stick");
  EXPECT_EQ(table[0].type, DRIVE_REMOVABLE);
  EXPECT_EQ(table[0].label, "stick");
  EXPECT_EQ(table[1].type, DRIVE_FIXED);
  EXPECT_EQ(table[1].label, "MSXDEV");
  EXPECT_EQ(table[2].type, DRIVE_CDROM);
  EXPECT_EQ(table[3].type, DRIVE_REMOTE);
}

TEST(DriveSetting, SkipsMalformedEntriesAndKeepsTheLastOfALetter) {
  const auto table = parse_drive_setting(";EE=/x;=/y;1=/z;E=;E=/a,floppy;E=/first;E=/second;");
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table[0].directory, "/second");
}

TEST(DriveSetting, DrivesAndPathsFollowTheSetting) {
  ::setenv("MSXDUMP_DRIVES", "E=/media/stick;K=/srv/share,remote", 1);
  EXPECT_EQ(GetLogicalDrives(), (1u << 4) | (1u << 10));
  EXPECT_EQ(GetDriveTypeA("E:"), DRIVE_REMOVABLE);
  EXPECT_EQ(GetDriveTypeA("k:\\"), DRIVE_REMOTE);
  EXPECT_EQ(GetDriveTypeA("F:"), DRIVE_NO_ROOT_DIR);
  EXPECT_EQ(GetDriveTypeA("E:x"), DRIVE_NO_ROOT_DIR);
  EXPECT_EQ(msxdump::posix::native_path("E:\\CMD.CMD"), "/media/stick/CMD.CMD");
  EXPECT_EQ(msxdump::posix::native_path("e:\\SUB\\FILE.BIN"), "/media/stick/SUB/FILE.BIN");
  EXPECT_EQ(msxdump::posix::native_path("msx_dump.rom"), "msx_dump.rom");
  EXPECT_EQ(msxdump::posix::native_path("/abs/path"), "/abs/path");
  EXPECT_FALSE(msxdump::posix::native_path("F:\\CMD.CMD").has_value()) << "no drive F";
  ::unsetenv("MSXDUMP_DRIVES");
}

}  // namespace
