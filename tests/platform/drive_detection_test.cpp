// Linux drive detection on a small fake system tree: mountinfo, sysfs and the label links,
// with volumes mounted and unmounted while the process runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "drives.h"
#include "paths.h"
#include "test_drive.h"

namespace {

namespace fs = std::filesystem;
using msxdump::posix::Drive;

class FakeSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("MSXDUMP_DRIVES");
    root_ = msxdump::test::make_temp_folder("system");
    // Block devices: a USB stick, an SD card whose disk sysfs reports removable, and a
    // fixed SATA disk. A sysfs device node links to its place in the device tree.
    block_device("8:17", "pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/host6/block/sdb/sdb1", "0");
    block_device("8:33", "pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.0/host7/block/sdc/sdc1", "0");
    block_device("179:1", "platform/mmc0/mmc_host/mmc0/block/mmcblk0/mmcblk0p1", "0", "1");
    block_device("8:1", "pci0000:00/0000:00:17.0/ata1/host0/block/sda/sda1", "0", "0");
    for (const char* node : {"sda1", "sdb1", "sdc1", "mmcblk0p1"}) std::ofstream(root_ / "dev" / node);
    fs::create_directories(root_ / "dev/disk/by-label");
    fs::create_symlink("../../sdb1", root_ / "dev/disk/by-label/MSX\\x20DEV");

    msxdump::posix::set_system_roots(
        {(root_ / "proc").string(), (root_ / "sys").string(), (root_ / "dev").string()});
  }

  void TearDown() override {
    msxdump::posix::set_system_roots({});
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  void block_device(const std::string& numbers, const std::string& place, const char* removable,
                    const char* disk_removable = nullptr) {
    const fs::path node = root_ / "sys/devices" / place;
    fs::create_directories(node);
    std::ofstream(node / "removable") << removable << "\n";
    if (disk_removable != nullptr) std::ofstream(node.parent_path() / "removable") << disk_removable << "\n";
    fs::create_directories(root_ / "sys/dev/block");
    fs::create_symlink(fs::relative(node, root_ / "sys/dev/block"), root_ / "sys/dev/block" / numbers);
  }

  // Replaces the mount table with these lines.
  void mounts(const std::vector<std::string>& lines) {
    fs::create_directories(root_ / "proc/self");
    std::ofstream out(root_ / "proc/self/mountinfo", std::ios::trunc);
    out << "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        << "23 22 0:21 / /proc rw shared:12 - proc proc rw\n"
        << "45 22 8:1 /home /home rw shared:2 - ext4 /dev/sda1 rw\n";
    for (const std::string& line : lines) out << line << "\n";
  }

  static std::string letters() {
    std::string present;
    const DWORD mask = GetLogicalDrives();
    for (int bit = 0; bit < 26; ++bit) {
      if ((mask & (DWORD{1} << bit)) != 0) present += static_cast<char>('A' + bit);
    }
    return present;
  }

  fs::path root_;
};

const std::string kStick = "90 22 8:17 / /media/me/MSX\\040DEV rw,nosuid shared:50 - vfat /dev/sdb1 rw";
const std::string kCard = "91 22 179:1 / /media/me/CARD rw,nosuid shared:51 - exfat /dev/mmcblk0p1 rw";
const std::string kLate = "92 22 8:33 / /media/me/AAA rw,nosuid shared:52 - vfat /dev/sdc1 rw";

TEST_F(FakeSystem, RemovableVolumesTakeLettersFromDInMountPointOrder) {
  mounts({kStick, kCard});
  EXPECT_EQ(letters(), "CDE");
  const auto card = msxdump::posix::find_drive('D');
  const auto stick = msxdump::posix::find_drive('E');
  ASSERT_TRUE(card && stick);
  EXPECT_EQ(card->directory, "/media/me/CARD");
  EXPECT_EQ(stick->directory, "/media/me/MSX DEV") << "mountinfo's octal escape undone";
  EXPECT_EQ(GetDriveTypeA("C:\\"), DRIVE_FIXED);
  EXPECT_EQ(GetDriveTypeA("D:\\"), DRIVE_REMOVABLE);
  EXPECT_EQ(msxdump::posix::drive_label(*stick), "MSX DEV") << "from the by-label link";
  EXPECT_EQ(msxdump::posix::drive_label(*card), "CARD") << "no label link: the folder's name";
  EXPECT_EQ(msxdump::posix::native_path("E:\\CMD.CMD"), "/media/me/MSX DEV/CMD.CMD");

  // A mount table that cannot be read shows no drive, but takes no volume for gone.
  fs::remove(root_ / "proc/self/mountinfo");
  EXPECT_EQ(letters(), "C");
  mounts({kStick, kCard});
  EXPECT_EQ(letters(), "CDE");
  EXPECT_EQ(msxdump::posix::native_path("E:\\CMD.CMD"), "/media/me/MSX DEV/CMD.CMD");
}

TEST_F(FakeSystem, ALetterStaysWithItsVolumeWhileOthersComeAndGo) {
  mounts({kStick, kCard});
  ASSERT_EQ(letters(), "CDE");

  // A volume mounted during the run sorts first by its mount point, yet takes a new
  // letter: the ones in use keep pointing at their volumes.
  mounts({kStick, kCard, kLate});
  EXPECT_EQ(letters(), "CDEF");
  EXPECT_EQ(msxdump::posix::native_path("E:\\CMD.CMD"), "/media/me/MSX DEV/CMD.CMD");
  EXPECT_EQ(msxdump::posix::native_path("F:\\CMD.CMD"), "/media/me/AAA/CMD.CMD");

  // The card goes: its letter is absent, and paths on it fail rather than reach another.
  mounts({kStick, kLate});
  EXPECT_EQ(letters(), "CEF");
  EXPECT_EQ(GetDriveTypeA("D:"), DRIVE_NO_ROOT_DIR);
  EXPECT_FALSE(msxdump::posix::native_path("D:\\CMD.CMD").has_value());
  EXPECT_EQ(msxdump::posix::native_path("E:\\CMD.CMD"), "/media/me/MSX DEV/CMD.CMD");

  // Mounted again it is a new volume: it takes a letter never given before, not D.
  mounts({kStick, kLate, "93 22 179:1 / /media/me/CARD rw - exfat /dev/mmcblk0p1 rw"});
  EXPECT_EQ(letters(), "CEFG");
  EXPECT_EQ(msxdump::posix::native_path("G:\\x"), "/media/me/CARD/x");
  EXPECT_FALSE(msxdump::posix::native_path("D:\\x").has_value());
}

TEST_F(FakeSystem, FixedDisksAndVirtualFileSystemsTakeNoLetter) {
  mounts({"60 22 8:1 / /mnt/data rw - ext4 /dev/sda1 rw",
          "61 22 0:55 / /media/me/RAM rw - tmpfs tmpfs rw"});
  EXPECT_EQ(letters(), "C");
}

}  // namespace
