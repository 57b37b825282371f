// Test drives on Windows. Under Wine a temporary folder becomes a drive through Wine's
// mount manager (see wine_drives.cpp); Windows itself cannot show a folder as a
// removable drive, so there set_test_drives returns false and the tests skip.
//
// The drive table of a Wine prefix is shared by every program in it, so tests that set
// drives must not run alongside each other (the build gives them one resource lock).
// When the test program ends, its drives are taken away again and Wine's usual Z:
// (the Unix root) is put back.
#include <cstdlib>
#include <fstream>
#include <optional>

#include "test_drive.h"
#include "wine_drives.h"

namespace msxdump::test {
namespace {

// The system drive holds Windows itself and cannot be replaced while programs run: a
// test drive C is left as the system's own fixed drive. Discovery never looks at C, so
// what a test puts there makes no difference to it.
constexpr char kSystemDrive = 'C';
constexpr char kLabelFile[] = ".windows-label";

std::optional<UINT> drive_type(const std::string& name) {
  if (name == "removable") return DRIVE_REMOVABLE;
  if (name == "fixed") return DRIVE_FIXED;
  if (name == "cdrom") return DRIVE_CDROM;
  if (name == "remote") return DRIVE_REMOTE;
  return std::nullopt;
}

bool letter_in_use(char letter) {
  const char root[3] = {letter, ':', '\0'};
  return (GetLogicalDrives() & (DWORD{1} << (letter - 'A'))) != 0 ||
         GetDriveTypeA(root) != DRIVE_NO_ROOT_DIR;
}

void restore_prefix_drives() {
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if (letter != kSystemDrive && letter != 'Z' && letter_in_use(letter)) wine::remove_drive(letter);
  }
  wine::define_drive('Z', DRIVE_FIXED, "/");
}

// Shows the folder as the drive, labelled with the folder's name as the POSIX layer
// does. Wine takes a volume label from a ".windows-label" file in the drive's root, and
// its mount manager reads it once, when the drive is defined; the file is removed again
// at once, so that the test sees only its own files in the folder.
bool define_test_drive(const TestDrive& drive, UINT type) {
  const std::string folder = wine::unix_path(drive.directory);
  if (folder.empty()) return false;
  std::error_code error;
  const auto label_file = drive.directory / kLabelFile;
  const bool write_label = std::filesystem::is_directory(drive.directory, error) &&
                           !std::filesystem::exists(label_file, error);
  if (write_label) std::ofstream(label_file, std::ios::binary) << drive.directory.filename().string();
  const bool defined = wine::define_drive(drive.letter, type, folder);
  if (write_label) std::filesystem::remove(label_file, error);
  return defined;
}

}  // namespace

bool set_test_drives(const std::vector<TestDrive>& drives) {
  if (!wine::running_under_wine()) return false;
  static const bool restore_registered = std::atexit(restore_prefix_drives) == 0;
  if (!restore_registered) return false;

  std::optional<UINT> wanted[26];
  for (const TestDrive& drive : drives) {
    const auto type = drive_type(drive.type);
    if (!type || drive.letter < 'A' || drive.letter > 'Z') return false;
    wanted[drive.letter - 'A'] = type;
  }

  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if (letter == kSystemDrive || wanted[letter - 'A'] || !letter_in_use(letter)) continue;
    if (!wine::remove_drive(letter)) return false;
  }
  for (const TestDrive& drive : drives) {
    if (drive.letter == kSystemDrive) continue;
    if (!define_test_drive(drive, *wanted[drive.letter - 'A'])) return false;
  }
  return true;
}

}  // namespace msxdump::test
