// A temporary folder shown as removable drive M, chosen as the device's drive.
#pragma once

#include <gtest/gtest.h>

#include "device/drive.h"
#include "temp_folder_test.h"
#include "test_drive.h"

namespace msxdump::test {

class DeviceFolder : public TempFolderTest {
 protected:
  DeviceFolder() : TempFolderTest("device") {}
  void SetUp() override {
    TempFolderTest::SetUp();
    ASSERT_TRUE(set_test_drives({{'M', folder_}}));
    g_drive_letter = 'M';
  }
  void TearDown() override {
    g_drive_letter = 0;
    TempFolderTest::TearDown();
  }
};

}  // namespace msxdump::test
