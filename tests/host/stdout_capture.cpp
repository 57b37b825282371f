// The portable part of the standard output capture: the temporary file and its bytes.
#include "stdout_capture.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "test_drive.h"

namespace msxdump::test {

std::string capture_stdout(const std::function<void()>& action) {
  const auto folder = make_temp_folder("stdout");
  const std::string path = (folder / "stdout.bin").string();
  std::fflush(stdout);  // the test runner's own buffered text must not land in the file
  const std::intptr_t token = redirect_stdout(path);
  action();
  restore_stdout(token);

  std::ifstream file(path, std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  file.close();
  std::filesystem::remove_all(folder);
  return bytes;
}

}  // namespace msxdump::test
