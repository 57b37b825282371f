// Command framing: the CRC-16, the trailer and the one write per batch.
#include <cstring>

#include "device/command_sector.h"
#include "device/crc16.h"
#include "device/transport.h"
#include "device_fixture.h"

namespace {

using msxdump::test::DeviceFolder;

// Sends sectors through send_command_sectors and compares both the caller's buffer, which is
// framed in place, and the bytes that reach CMD.CMD. The CRC routine is pinned first against fixed
// values, because the batch test later uses it to work out the trailers it expects. The remaining
// tests cover an empty batch and a drive that cannot be reached.
TEST(Crc16, CheckValueAndLengthCoversAllButTheLastTwoBytes) {
  // The last two bytes stand where a trailer would: length 11 covers only the nine digits, whose
  // CRC with polynomial 0x1021 and start value 0 is 0x31C3.
  const std::uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9', 0xAB, 0xCD};
  EXPECT_EQ(crc16_ccitt(digits, 11), 0x31C3);
  EXPECT_EQ(crc16_ccitt(digits, 2), 0);
  EXPECT_EQ(g_crc16_table[0], 0x0000);
  EXPECT_EQ(g_crc16_table[1], 0x1021);
  EXPECT_EQ(g_crc16_table[128], 0x9188);
  EXPECT_EQ(g_crc16_table[255], 0x1EF0);
}

TEST_F(DeviceFolder, SectorTrailersAreTheCrcHighByteFirstWhateverWasThere) {
  struct Case {
    std::uint8_t command_class, code, old_trailer;
    std::uint8_t crc_high, crc_low;
  };
  // The first two rows differ only in the old trailer and expect the same CRC, so stale trailer
  // bytes must not enter the sum.
  const Case cases[] = {
      {0x14, 0x01, 0x00, 0x3E, 0x42},
      {0x14, 0x01, 0xFF, 0x3E, 0x42},
      {0xF0, 0x04, 0x77, 0x54, 0x36},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "class " << int(c.command_class) << " code " << int(c.code)
                                    << " old trailer " << int(c.old_trailer));
    std::uint8_t sector[kSectorSize] = {};
    sector[1] = c.command_class;
    sector[2] = c.code;
    sector[510] = sector[511] = c.old_trailer;
    ASSERT_EQ(send_command_sectors(sector, kSectorSize), kSectorSize);
    EXPECT_EQ(sector[0], kSectorMarker);
    EXPECT_EQ(sector[510], c.crc_high);
    EXPECT_EQ(sector[511], c.crc_low);
    EXPECT_EQ(read_file("CMD.CMD"), std::vector<std::uint8_t>(sector, sector + kSectorSize));
  }
}

TEST_F(DeviceFolder, BatchIsFramedSectorBySectorAndWrittenWhole) {
  std::vector<std::uint8_t> batch = msxdump::test::counting_bytes(3 * kSectorSize);
  ASSERT_EQ(send_command_sectors(batch.data(), 3 * kSectorSize), 3 * kSectorSize);
  EXPECT_EQ(read_file("CMD.CMD"), batch);
  for (std::uint32_t s = 0; s < 3; ++s) {
    const std::uint8_t* sector = batch.data() + s * kSectorSize;
    // Recomputing after the send works because the CRC skips bytes 510 and 511. It includes byte
    // 0, so the marker has to be set before the CRC is taken.
    const std::uint16_t crc = crc16_ccitt(sector, kSectorSize);
    EXPECT_EQ(sector[0], kSectorMarker) << "sector " << s;
    EXPECT_EQ(sector[510], crc >> 8) << "sector " << s;
    EXPECT_EQ(sector[511], crc & 0xFF) << "sector " << s;
  }
  // Framing touches bytes 0, 510 and 511 alone.
  const auto original = msxdump::test::counting_bytes(3 * kSectorSize);
  for (std::size_t i = 0; i < batch.size(); ++i) {
    const std::size_t in_sector = i % kSectorSize;
    if (in_sector != 0 && in_sector < 510) {
      ASSERT_EQ(batch[i], original[i]) << "byte " << i;
    }
  }
}

TEST_F(DeviceFolder, EmptyBatchEmptiesCommandFileAndReportsNothingWritten) {
  // Old content makes a truncated file distinguishable from one that was never opened.
  write_file("CMD.CMD", std::vector<std::uint8_t>(512, 0x11));
  std::uint8_t unused = 0;
  EXPECT_EQ(send_command_sectors(&unused, 0), 0u);
  EXPECT_TRUE(std::filesystem::exists(folder_ / "CMD.CMD"));
  EXPECT_TRUE(read_file("CMD.CMD").empty());
}

TEST_F(DeviceFolder, NoChosenDriveOrMissingDriveSendsNothing) {
  std::uint8_t sector[kSectorSize] = {};
  g_drive_letter = 0;
  EXPECT_EQ(send_command_sectors(sector, kSectorSize), 0u);
  g_drive_letter = 'Q';  // not in the drive table
  EXPECT_EQ(send_command_sectors(sector, kSectorSize), 0u);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "CMD.CMD"));
}

}  // namespace
