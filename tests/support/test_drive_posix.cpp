// Test drives on POSIX: the MSXDUMP_DRIVES table of the platform layer.
#include <cstdlib>

#include "test_drive.h"

namespace msxdump::test {

bool set_test_drives(const std::vector<TestDrive>& drives) {
  std::string setting;
  for (const TestDrive& drive : drives) {
    if (!setting.empty()) setting += ';';
    setting += std::string(1, drive.letter) + "=" + drive.directory.string() + "," + drive.type;
  }
  return ::setenv("MSXDUMP_DRIVES", setting.c_str(), 1) == 0;
}

}  // namespace msxdump::test
