// The save and exit decisions of a run, from its counts alone: where the image goes, and
// which status and meaning the run ends with. A failure must never end as success, and a
// good file at the image's name is never the incomplete image's to take.
#include <gtest/gtest.h>

#include <string>

#include "app/exit_status.h"
#include "app/save_image.h"
#include "device/dump_commands.h"

namespace {

TEST(SaveDecision, OnlyACompleteImageTakesTheNameOverAnEarlierFile) {
  struct Row {
    int failed, unread;
    const char* output;
    bool may_exist;
    bool write;
    const char* name;
    bool set_aside;
    const char* keep_as;
  };
  const Row rows[] = {
      // complete: the name, an earlier file set aside, numbered forms of the name
      {0, 0, "", false, true, "msx_dump.rom", true, "msx_dump.rom"},
      {0, 0, "", true, true, "msx_dump.rom", true, "msx_dump.rom"},
      {0, 0, "d/x.bin", true, true, "d/x.bin", true, "d/x.bin"},
      // incomplete, nothing at the name: tries it, never over a file
      {3, 0, "", false, true, "msx_dump.rom", false, "msx_dump.incomplete.rom"},
      {3, 2, "d/x.bin", false, true, "d/x.bin", false, "d/x.incomplete.bin"},
      // incomplete, something may be there: straight to the incomplete name
      {1, 1, "", true, true, "msx_dump.incomplete.rom", true, "msx_dump.incomplete.rom"},
      {31, 31, "d/x", true, true, "d/x.incomplete", true, "d/x.incomplete"},
      // nothing read: nothing written
      {32, 32, "", false, false, "", false, ""},
      {32, 32, "d/x.bin", true, false, "", false, ""},
  };
  for (const Row& row : rows) {
    const SavePlan plan = plan_save(row.failed, row.unread, kBankCount, row.output, row.may_exist);
    const std::string where = std::to_string(row.failed) + "/" + std::to_string(row.unread) + " " + row.output;
    EXPECT_EQ(plan.write, row.write) << where;
    EXPECT_EQ(plan.complete, row.write && row.failed == 0) << where;
    EXPECT_EQ(plan.name, row.name) << where;
    EXPECT_EQ(plan.set_earlier_aside, row.set_aside) << where;
    EXPECT_EQ(plan.keep_as, row.keep_as) << where;
    // Only a complete image is ever headed for, or kept under, a name without "incomplete".
    if (row.write && row.failed > 0) {
      EXPECT_NE(plan.keep_as.find("incomplete"), std::string::npos) << where;
      if (plan.set_earlier_aside) {
        EXPECT_NE(plan.name.find("incomplete"), std::string::npos) << where;
      }
    }
  }
  // Nothing read is every bank of the image unread, whatever its bank count.
  EXPECT_FALSE(plan_save(8, 8, 8, "", false).write);
  EXPECT_TRUE(plan_save(8, 7, 8, "", false).write);
  EXPECT_TRUE(plan_save(8, 8, 9, "", false).write);
}

TEST(ExitDecision, OnlyACompleteImageAtItsNameEndsWithSuccess) {
  struct Row {
    int failed;
    bool anything_read, saved;
    int status;
    const char* meaning;
  };
  const Row rows[] = {
      {0, true, true, kExitComplete, "a complete dump was saved"},
      {0, true, false, kExitFailed, "the image could not be saved at its name"},
      {2, true, true, kExitFailed, "the dump is incomplete: 2 of 32 banks failed"},
      {5, true, false, kExitFailed,
       "the dump is incomplete: 5 of 32 banks failed; the image could not be saved at its name"},
      {32, false, false, kExitFailed, "nothing was read from the cartridge, so no image was saved"},
  };
  for (const Row& row : rows) {
    const ExitDecision end = exit_after_dump(row.failed, kBankCount, row.anything_read, row.saved);
    EXPECT_EQ(end.status, row.status) << row.meaning;
    EXPECT_EQ(end.meaning, row.meaning);
  }
  EXPECT_EQ(exit_after_dump(3, 8, true, true).meaning, "the dump is incomplete: 3 of 8 banks failed");
  EXPECT_EQ(exit_without_device(false).status, kExitNoDevice);
  EXPECT_EQ(exit_without_device(false).meaning, "no device was found");
  EXPECT_EQ(exit_without_device(true).status, kExitNoDevice);
  EXPECT_EQ(exit_without_device(true).meaning, "the device is in use by another dump; nothing was sent to it");
  EXPECT_EQ(exit_after_late_device().status, kExitFailed) << "a device found late never ends in success";
}

}  // namespace
