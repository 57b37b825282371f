// The staged save: a file of the user's replaced, kept or left alone, and what an
// interrupt removes.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/staged_file.h"
#include "temp_folder_test.h"

namespace {

using msxdump::test::counting_bytes;

// The tests follow a save through its two steps: stage_whole_file writes the data to a temporary
// file recorded in a StagedFile, and a settle call moves that file to its final name. A refused
// settle leaves the file staged, so the caller must settle it under another name or discard it.
// replace_whole_file does the whole save in one call, and abandon_staged_file removes what is
// staged when a run is interrupted. Besides the contents, the tests count the folder's entries,
// which exposes a temporary file left behind.
class StagedFolder : public msxdump::test::TempFolderTest {
 protected:
  StagedFolder() : TempFolderTest("staged") {}
};

TEST_F(StagedFolder, ReplaceWholeFileSwapsInTheNewContentAndLeavesNothingBehind) {
  // The old image is longer than the new one, so a tail of 0x11 bytes would show if the file were
  // overwritten in place without being cut.
  write_file("image.rom", std::vector<std::uint8_t>(5000, 0x11));
  write_file("image.rom.0.tmp", {1, 2, 3});  // a file of the user's, never touched
  const auto data = counting_bytes(3000);
  EXPECT_EQ(replace_whole_file((folder_ / "image.rom").string().c_str(), data.data(), 3000), 3000u);
  EXPECT_EQ(read_file("image.rom"), data);
  EXPECT_EQ(read_file("image.rom.0.tmp"), (std::vector<std::uint8_t>{1, 2, 3}));
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder_)) ++files;
  // The two entries are the new image and the user's own .tmp file.
  EXPECT_EQ(files, 2) << "a temporary file was left behind";
}

TEST_F(StagedFolder, FailedReplaceKeepsTheOldFile) {
  write_file("image.rom", std::vector<std::uint8_t>(5000, 0x11));
  const auto data = counting_bytes(3000);
  // The target is a folder: the new file is written but cannot take its place.
  std::filesystem::create_directories(folder_ / "taken" / "inner");
  // The returned count equals the data size on success only, so any other value means that the
  // target was not replaced.
  EXPECT_NE(replace_whole_file((folder_ / "taken").string().c_str(), data.data(), 3000), 3000u);
  EXPECT_TRUE(std::filesystem::is_directory(folder_ / "taken" / "inner"));
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder_)) ++files;
  // The iterator does not descend, so "taken" counts as one entry beside image.rom, and "inner" is
  // not counted.
  EXPECT_EQ(files, 2) << "the temporary file was not removed";
  // No folder to write into at all.
  EXPECT_EQ(replace_whole_file((folder_ / "missing" / "image.rom").string().c_str(), data.data(), 3000), 0u);
  EXPECT_EQ(read_file("image.rom"), std::vector<std::uint8_t>(5000, 0x11));
}

// Counts the entries of one level, folders included.
int count_files(const std::filesystem::path& folder) {
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++files;
  return files;
}

TEST_F(StagedFolder, NoReplaceMoveKeepsAFileThatAppearedAfterTheLook) {
  const auto data = counting_bytes(3000);
  const std::string image = (folder_ / "image.rom").string();
  StagedFile staged;
  // Nothing has the final name yet when the data is staged. The file written next stands for one
  // that turns up between the caller's look and the move.
  ASSERT_EQ(stage_whole_file(image.c_str(), data.data(), 3000, staged), ERROR_SUCCESS);
  write_file("image.rom", {7, 7, 7});  // another run's image, saved meanwhile
  // The last argument, false, forbids replacing an existing file. Two error codes are accepted
  // because either may report that the name is taken.
  const DWORD refused = settle_staged_file(staged, image.c_str(), false);
  EXPECT_TRUE(refused == ERROR_ALREADY_EXISTS || refused == ERROR_FILE_EXISTS) << refused;
  EXPECT_EQ(read_file("image.rom"), (std::vector<std::uint8_t>{7, 7, 7}));
  ASSERT_TRUE(staged.staged()) << "the image stays staged for another name";
  const std::string other = (folder_ / "image.incomplete.rom").string();
  // The same StagedFile settles under a second name without the data being written again.
  EXPECT_EQ(settle_staged_file(staged, other.c_str(), false), ERROR_SUCCESS);
  EXPECT_EQ(read_file("image.incomplete.rom"), data);
  EXPECT_EQ(count_files(folder_), 2) << "a temporary file was left behind";
}

TEST_F(StagedFolder, StaleTemporariesNeverBlockASave) {
  // These occupy image.rom.0.tmp to image.rom.99.tmp. The save has to find a free temporary name,
  // and the 101 entries afterwards are these 100 and the new image.
  for (int n = 0; n < 100; ++n) {
    write_file(("image.rom." + std::to_string(n) + ".tmp").c_str(), {1});
  }
  const auto data = counting_bytes(3000);
  EXPECT_EQ(replace_whole_file((folder_ / "image.rom").string().c_str(), data.data(), 3000), 3000u);
  EXPECT_EQ(read_file("image.rom"), data);
  EXPECT_EQ(count_files(folder_), 101) << "a stale temporary was touched or a new one left";
}

TEST_F(StagedFolder, SettingAsideMovesTheEarlierFileAndNeverReplacesOne) {
  const auto data = counting_bytes(3000);
  const std::string image = (folder_ / "image.rom").string();
  const std::string aside = (folder_ / "image.1.rom").string();
  write_file("image.rom", {7, 7, 7});
  StagedFile staged;
  ASSERT_EQ(stage_whole_file(image.c_str(), data.data(), 3000, staged), ERROR_SUCCESS);
  bool moved = false;
  // Two moves happen here: the earlier image.rom becomes image.1.rom, then the staged file becomes
  // image.rom. The flag reports the first of them.
  EXPECT_EQ(settle_staged_file_after_setting_aside(staged, image.c_str(), aside.c_str(), moved), ERROR_SUCCESS);
  EXPECT_TRUE(moved);
  EXPECT_FALSE(staged.staged());
  EXPECT_EQ(read_file("image.rom"), data);
  EXPECT_EQ(read_file("image.1.rom"), (std::vector<std::uint8_t>{7, 7, 7}));

  // The name for the earlier file is taken: nothing moves, and the image stays staged.
  ASSERT_EQ(stage_whole_file(image.c_str(), data.data(), 3000, staged), ERROR_SUCCESS);
  // The flag is still true from the first call, so the check below also shows that a refused call
  // sets it back to false.
  const DWORD refused = settle_staged_file_after_setting_aside(staged, image.c_str(), aside.c_str(), moved);
  EXPECT_TRUE(refused == ERROR_ALREADY_EXISTS || refused == ERROR_FILE_EXISTS) << refused;
  EXPECT_FALSE(moved);
  EXPECT_TRUE(staged.staged());
  // A refused settle does not clean up after itself. Without this discard the temporary file would
  // be a third entry in the folder.
  discard_staged_file(staged);
  EXPECT_EQ(read_file("image.rom"), data);
  EXPECT_EQ(read_file("image.1.rom"), (std::vector<std::uint8_t>{7, 7, 7}));
  EXPECT_EQ(count_files(folder_), 2) << "a temporary file was left behind";
}

TEST_F(StagedFolder, ALongNameIsStagedUnderAShortTemporaryName) {
  // 250 characters: with ".XXXXXXXX.tmp" after it, more than file systems take (255).
  const std::string name(246, 'n');
  const std::string image = (folder_ / (name + ".rom")).string();
  const auto data = counting_bytes(3000);
  StagedFile staged;
  const DWORD error = stage_whole_file(image.c_str(), data.data(), 3000, staged);
  // The folder's own path adds to the length, so a system with a short path limit refuses the name
  // for a reason this test is not about.
  if (error == ERROR_FILENAME_EXCED_RANGE || error == ERROR_PATH_NOT_FOUND) {
    GTEST_SKIP() << "this system's paths are shorter than the test folder and the name";
  }
  ASSERT_EQ(error, ERROR_SUCCESS);
  const std::string temporary = std::filesystem::path(staged.path).filename().string();
  // Searching backwards from position 0 can match at the start only, so this tests the prefix. The
  // full temporary name has 8 + 8 + 4 = 20 characters.
  EXPECT_EQ(temporary.rfind("msxdump.", 0), 0u) << temporary;
  EXPECT_EQ(temporary.size(), std::string("msxdump.XXXXXXXX.tmp").size()) << temporary;
  EXPECT_EQ(settle_staged_file(staged, image.c_str(), false), ERROR_SUCCESS);
  EXPECT_EQ(read_file((name + ".rom").c_str()), data);
  EXPECT_EQ(count_files(folder_), 1);
}

TEST_F(StagedFolder, AnInterruptRemovesTheStagedFileAndNothingElse) {
  // The call takes no argument, so it finds the staged file through state shared by the whole
  // process. An earlier test that left a file staged would make this check fail.
  EXPECT_FALSE(abandon_staged_file()) << "nothing is staged";
  write_file("image.rom", {5});
  const auto data = counting_bytes(3000);
  StagedFile staged;
  ASSERT_EQ(stage_whole_file((folder_ / "image.rom").string().c_str(), data.data(), 3000, staged),
            ERROR_SUCCESS);
  EXPECT_TRUE(std::filesystem::exists(staged.path));
  EXPECT_TRUE(abandon_staged_file());
  EXPECT_FALSE(std::filesystem::exists(staged.path));
  // Staging has not touched the target, so removing the temporary file leaves the old image as it
  // was.
  EXPECT_EQ(read_file("image.rom"), (std::vector<std::uint8_t>{5}));
  EXPECT_EQ(count_files(folder_), 1);
}

}  // namespace
