// Temporary folders for tests, on any platform.
#include <random>

#include "test_drive.h"

namespace msxdump::test {

std::filesystem::path make_temp_folder(const std::string& tag) {
  std::random_device entropy;
  const auto folder = std::filesystem::temp_directory_path() /
                      ("msxdump-" + tag + "-" + std::to_string(entropy()));
  std::filesystem::create_directories(folder);
  return folder;
}

}  // namespace msxdump::test
