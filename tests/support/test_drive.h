// Test drives: a temporary folder that the platform layer shows under a drive letter.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace msxdump::test {

struct TestDrive {
  char letter;
  std::filesystem::path directory;
  std::string type = "removable";  // removable, fixed, cdrom or remote
};

// Makes exactly these drives the present ones. Returns false where the platform
// cannot model drives of these types (the test then skips).
bool set_test_drives(const std::vector<TestDrive>& drives);

// A fresh empty folder under the system's temporary folder.
std::filesystem::path make_temp_folder(const std::string& tag);

}  // namespace msxdump::test
