// Device reads on a real block-backed file system, which refuses reads past the cache
// unless memory, position and length are all sector-aligned: ext4 on a loop device.
// Needs root and the ext4 tools; skipped, with the reason, where they are missing.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "device/transport.h"
#include "device_fixture.h"
#include "loop_medium.h"

namespace {

namespace fs = std::filesystem;
using msxdump::test::counting_bytes;

class BlockMedium : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = msxdump::test::make_temp_folder("block");
    medium_.emplace(folder_, 512);
    if (!medium_->reason().empty()) GTEST_SKIP() << "no block-backed medium: " << medium_->reason();
    mount_point_ = medium_->root();
    ASSERT_TRUE(msxdump::test::set_test_drives({{'M', mount_point_}}));
    g_drive_letter = 'M';
  }

  void TearDown() override {
    g_drive_letter = 0;
    medium_.reset();
    std::error_code ignored;
    if (!folder_.empty()) fs::remove_all(folder_, ignored);
  }

  fs::path folder_;
  std::optional<msxdump::test::LoopMedium> medium_;
  fs::path mount_point_;
};

// Memory aligned as reads past the cache demand.
struct alignas(4096) AlignedPages {
  std::uint8_t bytes[0x4000];
};

TEST_F(BlockMedium, ReadsIntoAnyMemoryAtAnyOffsetAndLength) {
  const auto content = counting_bytes(0x9000);
  {
    std::FILE* out = std::fopen((mount_point_ / "T-DRIVER.DMP").c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(content.data(), 1, content.size(), out);
    std::fclose(out);
  }
  struct Case {
    std::uint32_t offset, length;
    std::size_t misalign;  // bytes past a page boundary where the destination starts
  };
  const Case cases[] = {
      {0, 1500, 0},       // a length of no whole number of sectors
      {0, 4096, 1},       // whole sectors into ordinary memory
      {100, 1024, 0},     // an offset inside a sector
      {0x8000, 2048, 8},  // the identification's range, read as one large read
      {0x8C00, 4096, 0},  // running past the end: what the file held
      {0, 4096, 0},       // all aligned: straight into the destination
      {0x8000, 16, 3},    // the window
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "offset " << c.offset << " length " << c.length
                                    << " misalign " << c.misalign);
    auto pages = std::make_unique<AlignedPages>();
    std::uint8_t* dest = pages->bytes + c.misalign;
    const std::uint32_t want = std::min<std::uint32_t>(c.length, content.size() - c.offset);
    ASSERT_EQ(read_driver_file(c.offset, dest, c.length), want);
    EXPECT_TRUE(std::equal(dest, dest + want, content.begin() + c.offset));
  }
}

}  // namespace
