// The dump run's two commands, as they reach CMD.CMD.
#include "device/dump_commands.h"
#include "device_fixture.h"

namespace {

using msxdump::test::DeviceFolder;

// Builds a zero-filled sector with the three leading bytes set, then lays each position and value
// pair over it. Bytes not named must therefore be zero in the written sector too.
std::vector<std::uint8_t> expected_sector(std::uint8_t code, std::vector<std::pair<int, std::uint8_t>> bytes) {
  std::vector<std::uint8_t> sector(512, 0);
  sector[0] = 0x5A;
  sector[1] = 0x14;
  sector[2] = code;
  for (auto [at, value] : bytes) sector[at] = value;
  return sector;
}

// Compares everything but the CRC trailer, which the framing tests cover.
void expect_sector(const std::vector<std::uint8_t>& written, const std::vector<std::uint8_t>& expected) {
  // Checked first because the comparison below reads 510 bytes of the written sector.
  ASSERT_EQ(written.size(), 512u);
  EXPECT_TRUE(std::equal(written.begin(), written.begin() + 510, expected.begin()));
}

TEST_F(DeviceFolder, BeginCommandIsClassAndCodeAlone) {
  ASSERT_EQ(send_dump_begin(), 512u);
  const auto written = read_file("CMD.CMD");
  expect_sector(written, expected_sector(0x01, {}));
  // These two bytes lie past the range that expect_sector compares, so they are checked here.
  EXPECT_EQ(written[510], 0x3E);
  EXPECT_EQ(written[511], 0x42);
}

TEST_F(DeviceFolder, ByteWriteKeepsSixteenAddressBitsAndEightValueBits) {
  struct Case {
    std::uint32_t address, value;
    std::uint8_t address_low, address_high, byte;
  };
  // The last row shows the cut: 0x12345678 keeps 0x5678, stored as 78 then 56, and 0x1A5 keeps A5.
  const Case cases[] = {
      {0x7FF2, 0, 0xF2, 0x7F, 0x00},
      {0x7FF2, 31, 0xF2, 0x7F, 0x1F},
      {0x12345678, 0x1A5, 0x78, 0x56, 0xA5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "address " << c.address << " value " << c.value);
    ASSERT_EQ(send_write_byte(c.address, c.value), 512u);
    expect_sector(read_file("CMD.CMD"), expected_sector(0x03, {{4, c.address_low}, {5, c.address_high}, {12, c.byte}}));
  }
}

TEST_F(DeviceFolder, CommandsReportZeroWhenTheDriveIsGone) {
  // The fixture maps only drive M, so nothing answers at Q. TearDown sets the letter back to 0.
  g_drive_letter = 'Q';
  EXPECT_EQ(send_dump_begin(), 0u);
  EXPECT_EQ(send_write_byte(0x7FF2, 1), 0u);
}

}  // namespace
