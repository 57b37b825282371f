// The MSXDUMP_DRIVES table and the Win32 path forms of the POSIX platform layer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "drives.h"
#include "paths.h"

namespace {

using msxdump::posix::parse_drive_setting;

// Three entries name their type and the first leaves it out, which gives DRIVE_REMOVABLE. A
// lower-case letter is stored in upper case, and the label is the last part of the folder, found
// even before a closing slash: "/run/media/me/MSXDEV/" gives "MSXDEV".
TEST(DriveSetting, ParsesLettersPathsAndTypes) {
  const auto table =
      parse_drive_setting("e=/media/stick;F=/run/media/me/MSXDEV/,fixed;G=/mnt/cd,cdrom;H=/net,remote");
  // Fatal on purpose: indexing a shorter table below would read past its end.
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
  // Split at ';', this leaves two usable entries. Refused are a two-letter name, a missing letter,
  // a digit, an empty folder and the unknown type "floppy"; the empty pieces at both ends count
  // for nothing. E=/first and E=/second are both well formed, and the later one wins.
  const auto table = parse_drive_setting(";EE=/x;=/y;1=/z;E=;E=/a,floppy;E=/first;E=/second;");
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table[0].directory, "/second");
}

// Blanks around the letter, folder and type are dropped, while those inside a folder name stay.
// Only the text after the last comma is read as a type: "E=/media/a,b,removable" gives the folder
// "/media/a,b", but "E=/media/a,b" is refused, because "b" is no type.
TEST(DriveSetting, ToleratesSpacingAndCaseAndTakesTheTypeAfterTheLastComma) {
  struct Case {
    const char* setting;
    const char* directory;  // null: the entry is refused
    UINT type;
  };
  const Case cases[] = {
      {" E=/media/stick", "/media/stick", DRIVE_REMOVABLE},
      {"E=/media/stick\n", "/media/stick", DRIVE_REMOVABLE},
      {"e = /mnt/dev , Fixed ", "/mnt/dev", DRIVE_FIXED},
      {"E=/mnt/dev,CDROM", "/mnt/dev", DRIVE_CDROM},
      {"E=/media/a,b,removable", "/media/a,b", DRIVE_REMOVABLE},
      {"E=/media/my stick", "/media/my stick", DRIVE_REMOVABLE},
      {"E=/media/a,b", nullptr, 0},
      {"E=/mnt/dev,floppy", nullptr, 0},
      {"E=,Fixed", nullptr, 0},
      {"EE=/x", nullptr, 0},
      {"/x", nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    std::vector<std::string> problems;
    const auto table = parse_drive_setting(c.setting, &problems);
    // A refused entry leaves no table row to compare, so the case ends here, after checking that
    // exactly one problem was reported for it.
    if (c.directory == nullptr) {
      EXPECT_TRUE(table.empty());
      ASSERT_EQ(problems.size(), 1u);
      EXPECT_NE(problems[0].find("ignored"), std::string::npos) << problems[0];
      continue;
    }
    EXPECT_TRUE(problems.empty());
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0].letter, 'E');
    EXPECT_EQ(table[0].directory, c.directory);
    EXPECT_EQ(table[0].type, c.type);
  }
}

// The entries F and G have unknown types and are reported without the blanks around them; the
// empty entry between the two semicolons is passed over in silence. Only E is left, so the mask is
// bit 4, which is 16.
TEST(DriveSetting, NamesEachBadEntryOnStderrOncePerRun) {
  ::setenv("MSXDUMP_DRIVES", "E=/media/stick; F=/mnt/x,fixd ;;G=/mnt/a,b", 1);
  testing::internal::CaptureStderr();
  const DWORD first = GetLogicalDrives();
  // The second call must give the same mask and add nothing to stderr; a report made on every call
  // would appear twice in the captured text.
  const DWORD second = GetLogicalDrives();
  const std::string told = testing::internal::GetCapturedStderr();
  ::unsetenv("MSXDUMP_DRIVES");
  EXPECT_EQ(first, 1u << 4);
  EXPECT_EQ(second, first);
  EXPECT_EQ(told,
            "MSXDUMP_DRIVES: entry \"F=/mnt/x,fixd\" ignored: unknown drive type \"fixd\" "
            "(removable, fixed, cdrom or remote; a folder whose name holds a ',' is written with "
            "its type after it)\n"
            "MSXDUMP_DRIVES: entry \"G=/mnt/a,b\" ignored: unknown drive type \"b\" "
            "(removable, fixed, cdrom or remote; a folder whose name holds a ',' is written with "
            "its type after it)\n");
}

// Entries that the search for the device will never use are named too, once each, with
// why: a drive A to C, a doubled '=', a letter given twice, and a setting with no drive.
TEST(DriveSetting, NamesEntriesThatTheSearchNeverUses) {
  struct Case {
    const char* setting;
    const char* told;
  };
  const Case cases[] = {
      {"C=/srv/dev;E=/media/stick",
       "MSXDUMP_DRIVES: entry \"C=/srv/dev\" ignored by the search for the dump device: only drives "
       "D to Z are searched\n"},
      {"E==/media/stick",
       "MSXDUMP_DRIVES: entry \"E==/media/stick\" ignored: its folder begins with '=' (write "
       "LETTER=FOLDER, with one '=')\n"
       "MSXDUMP_DRIVES: \"E==/media/stick\" gives no drive, so no drive is looked at; unset it to "
       "look at the mounted removable volumes\n"},
      {"E=/first;e=/second",
       "MSXDUMP_DRIVES: entry \"E=/first\" ignored: a later entry gives drive E again\n"},
      {"", "MSXDUMP_DRIVES: \"\" gives no drive, so no drive is looked at; unset it to look at "
           "the mounted removable volumes\n"},
      {"E=/media/stick", ""},
  };
  // The cases share one process, so a report already made for one setting must not silence the
  // report for the next. The last case is a plain good entry and expects no output.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    ::setenv("MSXDUMP_DRIVES", c.setting, 1);
    testing::internal::CaptureStderr();
    GetLogicalDrives();
    GetLogicalDrives();
    const std::string told = testing::internal::GetCapturedStderr();
    ::unsetenv("MSXDUMP_DRIVES");
    EXPECT_EQ(told, c.told);
  }
  // The search passes over drive C, but the parser keeps it. That is why the first case above
  // expects no line saying that the setting gives no drive.
  EXPECT_EQ(parse_drive_setting("C=/srv/dev").size(), 1u) << "drive C is still a drive";
}

TEST(DriveSetting, DrivesAndPathsFollowTheSetting) {
  ::setenv("MSXDUMP_DRIVES", "E=/media/stick;K=/srv/share,remote", 1);
  // Bits count from A as 0, so E is bit 4 and K is bit 10. C is absent from the mask: with the
  // setting in force, only its own entries count as drives.
  EXPECT_EQ(GetLogicalDrives(), (1u << 4) | (1u << 10));
  EXPECT_EQ(GetDriveTypeA("E:"), DRIVE_REMOVABLE);
  EXPECT_EQ(GetDriveTypeA("k:\\"), DRIVE_REMOTE);
  EXPECT_EQ(GetDriveTypeA("F:"), DRIVE_NO_ROOT_DIR);
  // Text after the colon without a separator makes this no drive root, although drive E exists.
  EXPECT_EQ(GetDriveTypeA("E:x"), DRIVE_NO_ROOT_DIR);
  EXPECT_EQ(msxdump::posix::native_path("E:\\CMD.CMD"), "/media/stick/CMD.CMD");
  EXPECT_EQ(msxdump::posix::native_path("e:\\SUB\\FILE.BIN"), "/media/stick/SUB/FILE.BIN");
  EXPECT_EQ(msxdump::posix::native_path("msx_dump.rom"), "msx_dump.rom");
  EXPECT_EQ(msxdump::posix::native_path("/abs/path"), "/abs/path");
  // A bare drive stands for its folder, closed with a slash.
  EXPECT_EQ(msxdump::posix::native_path("E:"), "/media/stick/");
  EXPECT_EQ(msxdump::posix::native_path("e:/SUB/x.rom"), "/media/stick/SUB/x.rom");
  // A letter and a colon without a separator is a file name, never a drive.
  EXPECT_EQ(msxdump::posix::native_path("e:x.rom"), "e:x.rom");
  EXPECT_EQ(msxdump::posix::native_path("c:tmp/a.rom"), "c:tmp/a.rom");
  EXPECT_FALSE(msxdump::posix::native_path("F:\\CMD.CMD").has_value()) << "no drive F";
  ::unsetenv("MSXDUMP_DRIVES");
}

}  // namespace
