// A real block-backed file system for tests of reads past the cache: an ext4 file system
// on a loop device with the asked logical sector size, mounted in a test's folder.
// Making one needs root and the ext4 tools; where it cannot be made, reason() says why
// and the test skips with it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace msxdump::test {

class LoopMedium {
 public:
  LoopMedium(const std::filesystem::path& folder, std::uint32_t sector_size);
  ~LoopMedium();
  LoopMedium(const LoopMedium&) = delete;
  LoopMedium& operator=(const LoopMedium&) = delete;

  // Empty once the medium is mounted.
  const std::string& reason() const { return reason_; }
  // Where the medium is mounted.
  std::filesystem::path root() const { return folder_ / "mnt"; }

 private:
  std::filesystem::path folder_;
  std::string device_;
  std::string reason_;
  bool mounted_ = false;
};

}  // namespace msxdump::test
