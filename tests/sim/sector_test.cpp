// The simulator's own CRC-16/XMODEM and sector checks.
#include <gtest/gtest.h>

#include <string_view>

#include "model/sector.h"
#include "sim_test_util.h"

namespace msxsim {
namespace {

using testing::Bytes;

// The nine digits are checksummed from offsets 0, 1 and 2, so the result must not depend on where
// the input starts in memory.
TEST(SimSector, CrcCheckValueAtEveryAlignment) {
  constexpr std::string_view kDigits = "123456789";
  Bytes buffer(kDigits.size() + 3, 0);
  for (std::size_t shift = 0; shift < 3; ++shift) {
    std::copy(kDigits.begin(), kDigits.end(), buffer.begin() + static_cast<std::ptrdiff_t>(shift));
    EXPECT_EQ(crc16_xmodem(std::span(buffer).subspan(shift, kDigits.size())), 0x31C3) << shift;
  }
  // With no bytes to process, the CRC keeps its XMODEM starting value, zero.
  EXPECT_EQ(crc16_xmodem({}), 0);
}

TEST(SimSector, FramedTrailersMatchKnownSectors) {
  struct Row {
    std::uint8_t command_class, code, high, low;
  };
  // The trailer is stored high byte first: CRC 0x3E42 puts 0x3E at 510 and 0x42 at 511.
  for (const Row row : {Row{0x14, 0x01, 0x3E, 0x42}, Row{0xF0, 0x04, 0x54, 0x36}}) {
    const Bytes sector = testing::make_sector(row.command_class, row.code);
    EXPECT_EQ(sector[0], kSectorMarker);
    EXPECT_EQ(sector[510], row.high) << int{row.code};
    EXPECT_EQ(sector[511], row.low) << int{row.code};
    EXPECT_EQ(check_sector(SectorView(sector.data(), kSectorSize)), SectorCheck::valid);
  }
}

TEST(SimSector, EveryCorruptionIsCaught) {
  const Bytes good = testing::select_sector(5);
  Bytes bad_marker = good;
  // The trailer is not recomputed here, yet the expected result is bad_marker rather than bad_crc.
  bad_marker[0] = 0x5B;
  EXPECT_EQ(check_sector(SectorView(bad_marker.data(), kSectorSize)), SectorCheck::bad_marker);
  // A flipped bit anywhere from byte 1 to the trailer fails the CRC.
  for (std::size_t at : {1u, 2u, 12u, 509u, 510u, 511u}) {
    // A fresh copy each round keeps the damage to one bit; offsets 510 and 511 hit the stored CRC
    // itself.
    Bytes bad = good;
    bad[at] ^= 0x01;
    EXPECT_EQ(check_sector(SectorView(bad.data(), kSectorSize)), SectorCheck::bad_crc) << at;
  }
}

}  // namespace
}  // namespace msxsim
