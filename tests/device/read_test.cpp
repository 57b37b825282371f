// Reads of device files: the window path below 1 KiB and the direct path above.
#include <algorithm>
#include <memory>
#include <string>

#include "device/transport.h"
#include "device_fixture.h"

namespace {

using msxdump::test::counting_bytes;
using msxdump::test::DeviceFolder;

// Memory aligned as reads past the file cache demand.
struct alignas(4096) AlignedBlock {
  // Large enough for the longest direct read below, 0x10000 bytes.
  std::uint8_t bytes[0x10000];
};

constexpr std::uint32_t kFileSize = 0x8000 + 4096;

TEST_F(DeviceFolder, WindowReadsReturnExactlyTheRequestedRange) {
  const auto content = counting_bytes(kFileSize);
  write_file("T-DRIVER.DMP", content);
  struct Case {
    std::uint32_t offset, length;
  };
  // The third case is the widest: it starts 511 bytes into a 512-byte sector, so 511 + 1023 = 1534
  // bytes are needed from the sector's start, touching three sectors.
  const Case cases[] = {
      {0x8000, 16}, {0x8005, 16}, {0x8000 + 1023, 1023}, {0, 1}, {0x8000 + 2048, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "offset " << c.offset << " length " << c.length);
    // Eight guard bytes follow the requested range, so copying too much of the window shows up as
    // a changed 0xEE.
    std::vector<std::uint8_t> dest(c.length + 8, 0xEE);
    ASSERT_EQ(read_driver_file(c.offset, dest.data(), c.length), c.length);
    EXPECT_TRUE(std::equal(dest.begin(), dest.begin() + c.length, content.begin() + c.offset));
    EXPECT_TRUE(std::all_of(dest.begin() + c.length, dest.end(), [](auto b) { return b == 0xEE; }))
        << "wrote past the requested length";
  }
}

TEST_F(DeviceFolder, WindowReadNearTheEndReturnsOnlyWhatTheFileHeld) {
  write_file("T-DRIVER.DMP", counting_bytes(0x8008));  // cut inside the identification
  std::uint8_t dest[16] = {};
  EXPECT_EQ(read_driver_file(0x8000, dest, 16), 8u);
  // The file ends exactly at 0x8008. Bytes that a sector-aligned window picks up before that
  // offset must not be counted.
  EXPECT_EQ(read_driver_file(0x8008, dest, 16), 0u) << "nothing inside the range";
  EXPECT_EQ(read_driver_file(0x9000, dest, 16), 0u) << "past the end";
}

TEST_F(DeviceFolder, ZeroLengthReadsAWindowAndReturnsZero) {
  write_file("T-DRIVER.DMP", counting_bytes(kFileSize));
  std::uint8_t dest[1] = {0xEE};
  // Zero is the full count here, yet failed reads return it too, so the untouched guard byte is
  // checked as well.
  EXPECT_EQ(read_driver_file(0x8000, dest, 0), 0u);
  EXPECT_EQ(dest[0], 0xEE);
}

TEST_F(DeviceFolder, DirectReadsGoStraightIntoTheDestination) {
  const auto content = counting_bytes(0x18000);
  write_file("DUMP.ROM", content);
  auto block = std::make_unique<AlignedBlock>();
  ASSERT_EQ(read_dump_file(0, block->bytes, 0x10000), 0x10000u);
  EXPECT_TRUE(std::equal(block->bytes, block->bytes + 0x10000, content.begin()));

  // Where the file ends first, the count is what the system delivered.
  ASSERT_EQ(read_dump_file(0x10000, block->bytes, 0x10000), 0x8000u);
  EXPECT_TRUE(std::equal(block->bytes, block->bytes + 0x8000, content.begin() + 0x10000));
}

TEST_F(DeviceFolder, NullDestinationAndMissingFilesReadNothing) {
  // The file exists, so the null destination alone must cause the first zero, and the unset drive
  // letter the last one.
  write_file("DUMP.ROM", counting_bytes(0x10000));
  EXPECT_EQ(read_dump_file(0, nullptr, 16), 0u);
  std::uint8_t dest[16] = {};
  EXPECT_EQ(read_driver_file(0x8000, dest, 16), 0u) << "T-DRIVER.DMP is missing";
  g_drive_letter = 0;
  EXPECT_EQ(read_dump_file(0, dest, 16), 0u) << "no drive chosen";
}

TEST_F(DeviceFolder, OffsetsFromTwoGibibytesOnAreReadThereOrNotAtAll) {
  // A sparse file: only the last kibibyte, past the 2 GiB mark, holds data.
  const auto path = folder_ / "DUMP.ROM";
  // These leading bytes differ from the text at the far end, so a read that landed at the start of
  // the file would be noticed.
  write_file("DUMP.ROM", counting_bytes(16));
  std::filesystem::resize_file(path, 0x80000000ull);
  {
    // Append mode puts the 16 bytes at the resized end, offset 0x80000000. That value is negative
    // as a signed 32-bit distance, so a seek that treats it as one would miss them.
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out.write("far away bytes..", 16);
  }
  std::uint8_t dest[16] = {};
  ASSERT_EQ(read_dump_file(0x80000000u, dest, 16), 16u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(dest), 16), "far away bytes..");
  EXPECT_EQ(read_dump_file(0x90000000u, dest, 16), 0u) << "past the end, never the file's start";
}

}  // namespace
