// Discovery over a table of drives of every type.
#include <cstdio>
#include <cstring>
#include <string>

#include "device/claim.h"
#include "device/drive.h"
#include "platform/api.h"
#include "test_drive.h"
#include "device_fixture.h"

namespace {

using msxdump::test::make_temp_folder;
using msxdump::test::set_test_drives;
using msxdump::test::TestDrive;

// Discovery reports through global variables, so each test starts with them cleared and cannot
// pass on a letter, label or firmware text left by the test before.
class Discovery : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = make_temp_folder("drives");
    g_drive_letter = 0;
    std::memset(g_volume_label, 0, sizeof g_volume_label);
    std::memset(g_firmware_id, 0, sizeof g_firmware_id);
  }
  void TearDown() override {
    g_drive_letter = 0;
    // The overload with an error code does not throw, so a failed removal does not disturb the
    // test's result.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  // A folder named after its label; with an identification it holds T-DRIVER.DMP.
  std::filesystem::path volume(const std::string& label, const std::string& id = "",
                               std::size_t driver_size = 0x10000) {
    const auto folder = root_ / label;
    std::filesystem::create_directories(folder);
    if (!id.empty()) {
      // The identification sits at 0x8000 in a file of zeros, so a shorter text is ended by the
      // zero after it. A driver_size just above 0x8000 cuts it: 0x8008 keeps only its first eight
      // characters.
      std::vector<std::uint8_t> driver(driver_size, 0);
      for (std::size_t i = 0; i < id.size() && 0x8000 + i < driver_size; ++i)
        driver[0x8000 + i] = static_cast<std::uint8_t>(id[i]);
      // The stream is a temporary, closed at the end of this statement, so the file is complete
      // before a drive is probed.
      std::ofstream(folder / "T-DRIVER.DMP", std::ios::binary)
          .write(reinterpret_cast<const char*>(driver.data()), static_cast<std::streamsize>(driver.size()));
    }
    return folder;
  }

  // Reads up to the first zero byte, so the text must be terminated within the global array.
  std::string firmware() const { return reinterpret_cast<const char*>(g_firmware_id); }

  std::filesystem::path root_;
};

TEST_F(Discovery, FirstRemovableDriveWithTheIdentificationWins) {
  // Only E, H and K are removable, and E has no driver file, so H is the first match. The other
  // types carry identifications as well, which shows that the drive type alone rules them out.
  ASSERT_TRUE(set_test_drives({
      {'C', volume("SYSTEM", "FIXED-C"), "fixed"},
      {'D', volume("DISK", "FIXED-D"), "fixed"},
      {'E', volume("STICK")},
      {'F', volume("CDROM", "OPTICAL"), "cdrom"},
      {'G', volume("SHARE", "NETWORK"), "remote"},
      {'H', volume("MSXDEV", "DEVICE-H")},
      {'K', volume("SECOND", "DEVICE-K")},
  }));
  // A letter of 0 asks for a scan, and a null prefix accepts whatever identification is found.
  EXPECT_EQ(find_dump_device(0, nullptr), 1);
  EXPECT_EQ(g_drive_letter, 'H');
  EXPECT_STREQ(g_volume_label, "MSXDEV");
  EXPECT_EQ(firmware(), "DEVICE-H");
}

TEST_F(Discovery, PrefixMismatchRejectsTheDriveAndTheScanGoesOn) {
  ASSERT_TRUE(set_test_drives({{'E', volume("OTHER", "XYZ-1")}, {'F', volume("MSXDEV", "MSX-2")}}));
  const std::uint8_t prefix[3] = {'M', 'S', 'X'};
  EXPECT_EQ(find_dump_device(0, prefix), 1);
  EXPECT_EQ(g_drive_letter, 'F');
  EXPECT_EQ(firmware(), "MSX-2");

  const std::uint8_t unknown[3] = {'Q', 'Q', 'Q'};
  // A failed scan still changes g_drive_letter, so the return value, not the letter, tells whether
  // a device was found.
  EXPECT_EQ(find_dump_device(0, unknown), 0);
  EXPECT_EQ(g_drive_letter, 'F') << "the last letter probed";
}

TEST_F(Discovery, ShortIdentificationIsNotADevice) {
  // The file ends eight bytes into the identification, so although some of its text is there, the
  // drive is rejected.
  ASSERT_TRUE(set_test_drives({{'E', volume("SHORT", "SHORTID-1234567", 0x8008)}}));
  EXPECT_EQ(find_dump_device(0, nullptr), 0);
}

TEST_F(Discovery, SixteenByteIdentificationReadsAsSixteenCharacters) {
  // The file holds twenty characters and the first sixteen are kept. Comparing them as a string
  // also checks that a zero follows the sixteenth.
  ASSERT_TRUE(set_test_drives({{'E', volume("DEV", "0123456789ABCDEFGHIJ")}}));
  ASSERT_EQ(find_dump_device(0, nullptr), 1);
  EXPECT_EQ(firmware(), "0123456789ABCDEF");
}

TEST_F(Discovery, NoDriveFromDToZLeavesTheLetterAlone) {
  // Both drives would match by content, but the scan starts at D. Nothing is probed, so the preset
  // X survives.
  ASSERT_TRUE(set_test_drives({{'A', volume("FLOPPY", "DEVICE-A")}, {'C', volume("SYS", "DEVICE-C")}}));
  g_drive_letter = 'X';
  EXPECT_EQ(find_dump_device(0, nullptr), 0);
  EXPECT_EQ(g_drive_letter, 'X');
}

TEST_F(Discovery, PresetLetterProbesThatDriveAloneEvenOutsideDToZ) {
  ASSERT_TRUE(set_test_drives({{'A', volume("FLOPPY", "DEVICE-A")}, {'E', volume("MSXDEV", "DEVICE-E")}}));
  EXPECT_EQ(find_dump_device('A', nullptr), 1);
  EXPECT_EQ(g_drive_letter, 'A');
  // J is not in the table. The probe fails, yet the letter is left at J.
  EXPECT_EQ(find_dump_device('J', nullptr), 0);
  EXPECT_EQ(g_drive_letter, 'J');
}

TEST_F(Discovery, FailedLabelQueryNeverShowsAnotherDrivesLabel) {
  // The folder for F is never created, so its label query fails. E is probed first to fill the
  // label, so that an empty one afterwards shows it was cleared.
  ASSERT_TRUE(set_test_drives({{'E', volume("STICK")}, {'F', root_ / "unplugged"}}));
  EXPECT_EQ(probe_drive('E', nullptr), 0);
  EXPECT_STREQ(g_volume_label, "STICK") << "a rejected drive's label is still read";
  EXPECT_EQ(probe_drive('F', nullptr), 0);
  EXPECT_STREQ(g_volume_label, "");
}

// Holds the claim on a drive's device the way another dump would: the volume's own lock
// where the platform has one, else the named mutex of its serial.
HANDLE hold_device(char letter) {
  HANDLE held = nullptr;
  if (lock_drive_volume(letter, &held) == ERROR_SUCCESS) return held;
  const char root[4] = {letter, ':', '\\', '\0'};
  DWORD serial = 0;
  // Without a serial there is no name to build, and the null result fails the caller's assertion.
  if (!GetVolumeInformationA(root, nullptr, 0, &serial, nullptr, nullptr, nullptr, 0)) return nullptr;
  char name[64];
  // The serial is padded to eight hex digits, so 0x12AB gives 000012AB. The name must match the
  // one the claim code uses, or this handle would hold nothing against it.
  std::snprintf(name, sizeof name, "Global\\msxdump-device-%08lX", static_cast<unsigned long>(serial));
  // The mutex is created without an owner. The open handle alone keeps the name in existence, and
  // closing it lets go.
  return CreateMutexA(nullptr, FALSE, name);
}

// Joins the records in the order they were made, such as E=...;F=...;, so one comparison checks
// the letters, their order and the verdicts.
std::string verdicts(const std::vector<DriveProbe>& probes) {
  std::string text;
  for (const DriveProbe& probe : probes) text += std::string(1, probe.letter) + "=" + verdict_text(probe.verdict) + ";";
  return text;
}

TEST_F(Discovery, ADeviceThatAnotherDumpHoldsIsPassedOverForTheNext) {
  ASSERT_TRUE(set_test_drives({{'E', volume("MSXDEV", "DEVICE-E")},
                               {'F', volume("STICK")},
                               {'G', volume("MSXDEV2", "DEVICE-G")}}));
  // Held before the search, so that E, which would otherwise be taken first, is found in use.
  HANDLE first = hold_device('E');
  ASSERT_NE(first, nullptr);
  std::vector<DriveProbe> probes;
  EXPECT_EQ(find_free_dump_device(0, nullptr, &probes), DeviceSearch::claimed);
  EXPECT_EQ(g_drive_letter, 'G');
  EXPECT_EQ(firmware(), "DEVICE-G");
  EXPECT_EQ(verdicts(probes), std::string("E=") + verdict_text(ProbeVerdict::in_use) + ";F=" +
                                  verdict_text(ProbeVerdict::no_device_files) + ";G=" +
                                  verdict_text(ProbeVerdict::taken) + ";");

  // With both held, nothing is taken, and the run is told the device is in use.
  release_device_claim();
  // The search's own claim on G was released just above, so that this handle can stand for another
  // dump holding it.
  HANDLE second = hold_device('G');
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(find_free_dump_device(0, nullptr, nullptr), DeviceSearch::all_in_use);
  // Naming the drive does not get round the claim: a preset letter gives the same answer as a
  // scan.
  EXPECT_EQ(find_free_dump_device('G', nullptr, nullptr), DeviceSearch::all_in_use);
  CloseHandle(first);
  EXPECT_EQ(find_free_dump_device(0, nullptr, nullptr), DeviceSearch::claimed);
  EXPECT_EQ(g_drive_letter, 'E') << "free again once its holder let go";
  // The claim outlives the search that made it, so it is released here and not left to the next
  // test.
  release_device_claim();
  CloseHandle(second);
}

TEST_F(Discovery, EveryDriveLookedAtIsRecordedWithWhyItWasNotTaken) {
  // One drive for each reason to refuse: wrong type, no driver file, a file that ends inside the
  // identification, and an identification with another prefix.
  ASSERT_TRUE(set_test_drives({{'D', volume("DISK", "FIXED-D"), "fixed"},
                               {'E', volume("STICK")},
                               {'F', volume("SHORT", "SHORTID", 0x8008)},
                               {'G', volume("OTHER", "XYZ-1")}}));
  const std::uint8_t prefix[3] = {'M', 'S', 'X'};
  std::vector<DriveProbe> probes;
  EXPECT_EQ(find_free_dump_device(0, prefix, &probes), DeviceSearch::not_found);
  ASSERT_EQ(probes.size(), 4u);
  EXPECT_EQ(verdicts(probes), std::string("D=") + verdict_text(ProbeVerdict::not_removable) + ";E=" +
                                  verdict_text(ProbeVerdict::no_device_files) + ";F=" +
                                  verdict_text(ProbeVerdict::no_identification) + ";G=" +
                                  verdict_text(ProbeVerdict::other_identification) + ";");
  EXPECT_EQ(probes[0].type, DRIVE_FIXED);
  EXPECT_EQ(probes[1].label, "STICK");
  // This flag separates E, which has no driver file, from F, which has one that is too short.
  // Neither yields an identification.
  EXPECT_FALSE(probes[1].device_files);
  EXPECT_TRUE(probes[2].device_files);
  EXPECT_EQ(probes[3].firmware, "XYZ-1");
  // The same records, without claiming anything, for a listing.
  EXPECT_EQ(verdicts(describe_drives(0, prefix)), verdicts(probes));

  char folder[4096] = {};
  const std::string line = describe_probe(probes[3]);
  // The folder part is expected only where the platform can name the folder behind the drive. A
  // return of 0 leaves it out.
  const std::string where = drive_root_folder('G', folder, sizeof folder) != 0 ? std::string(" at ") + folder : "";
  EXPECT_EQ(line, "G: removable \"OTHER\"" + where + ": " + verdict_text(ProbeVerdict::other_identification) +
                      " (firmware \"XYZ-1\")");
}

// An empty card-reader slot: a removable drive without its medium. Windows answers the
// volume query with ERROR_NOT_READY; the probe passes it over and goes on.
TEST_F(Discovery, EmptySlotIsPassedOver) {
  // The folder for D is never created, which stands for a slot without its medium. D comes before
  // E, so the scan has to get past it.
  ASSERT_TRUE(set_test_drives({{'D', root_ / "empty-slot"}, {'E', volume("MSXDEV", "DEVICE-E")}}));
  char label[64] = {};
  DWORD serial = 0;
  if (GetVolumeInformationA("D:\\", label, sizeof label, &serial, nullptr, nullptr, nullptr, 0)) {
    // Wine shows a drive whose folder is gone as a volume still; the native build's
    // platform layer answers as Windows does (and empty_slot_probe checks the opens).
    GTEST_SKIP() << "this system has no drive without its medium to show";
  }
  // Read before any other platform call, which could replace the error left by the failed query.
  EXPECT_EQ(GetLastError(), ERROR_NOT_READY);
  EXPECT_EQ(probe_drive('D', nullptr), 0);
  EXPECT_EQ(find_dump_device(0, nullptr), 1);
  EXPECT_EQ(g_drive_letter, 'E');
}

}  // namespace
