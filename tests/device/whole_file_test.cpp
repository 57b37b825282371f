// Whole-file writes: the plain one for commands, the safe one for the image.
#include <filesystem>

#include "device/whole_file.h"
#include "device_fixture.h"

namespace {

using msxdump::test::counting_bytes;
using msxdump::test::DeviceFolder;

TEST_F(DeviceFolder, SaveWholeFileReplacesContent) {
  write_file("data.bin", std::vector<std::uint8_t>(5000, 0x11));
  const auto data = counting_bytes(100);
  EXPECT_EQ(save_whole_file((folder_ / "data.bin").string().c_str(), data.data(), 100), 100u);
  EXPECT_EQ(read_file("data.bin"), data);
}

TEST_F(DeviceFolder, ReplaceWholeFileSwapsInTheNewContentAndLeavesNothingBehind) {
  write_file("image.rom", std::vector<std::uint8_t>(5000, 0x11));
  write_file("image.rom.0.tmp", {1, 2, 3});  // a file of the user's, never touched
  const auto data = counting_bytes(3000);
  EXPECT_EQ(replace_whole_file((folder_ / "image.rom").string().c_str(), data.data(), 3000), 3000u);
  EXPECT_EQ(read_file("image.rom"), data);
  EXPECT_EQ(read_file("image.rom.0.tmp"), (std::vector<std::uint8_t>{1, 2, 3}));
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder_)) ++files;
  EXPECT_EQ(files, 2) << "a temporary file was left behind";
}

TEST_F(DeviceFolder, FailedReplaceKeepsTheOldFile) {
  write_file("image.rom", std::vector<std::uint8_t>(5000, 0x11));
  const auto data = counting_bytes(3000);
  // The target is a folder: the new file is written but cannot take its place.
  std::filesystem::create_directories(folder_ / "taken" / "inner");
  EXPECT_NE(replace_whole_file((folder_ / "taken").string().c_str(), data.data(), 3000), 3000u);
  EXPECT_TRUE(std::filesystem::is_directory(folder_ / "taken" / "inner"));
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder_)) ++files;
  EXPECT_EQ(files, 2) << "the temporary file was not removed";
  // No folder to write into at all.
  EXPECT_EQ(replace_whole_file((folder_ / "missing" / "image.rom").string().c_str(), data.data(), 3000), 0u);
  EXPECT_EQ(read_file("image.rom"), std::vector<std::uint8_t>(5000, 0x11));
}

}  // namespace
