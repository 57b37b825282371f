// A test that works in a fresh temporary folder of its own, removed afterwards, with
// whole-file reads and writes there.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "test_drive.h"

namespace msxdump::test {

class TempFolderTest : public ::testing::Test {
 protected:
  explicit TempFolderTest(std::string tag) : tag_(std::move(tag)) {}

  void SetUp() override { folder_ = make_temp_folder(tag_); }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  void write_file(const char* name, const std::vector<std::uint8_t>& bytes) const {
    std::ofstream out(folder_ / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  std::vector<std::uint8_t> read_file(const char* name) const {
    std::ifstream in(folder_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  std::filesystem::path folder_;

 private:
  std::string tag_;
};

// Bytes whose value tells their position, so that a misplaced copy shows.
inline std::vector<std::uint8_t> counting_bytes(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 7 + (i >> 8)) & 0xFF);
  return bytes;
}

}  // namespace msxdump::test
