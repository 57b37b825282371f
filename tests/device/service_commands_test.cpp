// Service command sectors as they reach CMD.CMD, and the two queries' answers.
#include <algorithm>

#include "device/crc16.h"
#include "device/service_commands.h"
#include "device_fixture.h"

namespace {

using msxdump::test::counting_bytes;
using msxdump::test::DeviceFolder;

// Builds the complete sector a command should produce, which the tests compare byte for byte with
// CMD.CMD. Commands are sent through the library into the fixture's folder, and for the queries a
// prepared T-DRIVER.DMP plays the device's answer. Since nothing there reacts to a command, the
// query tests show separately that the command was written and that the answer was read. The data
// write tests add splitting into chunks, address wrap and the limits on batch size.
std::vector<std::uint8_t> sector_with(std::uint8_t code, std::vector<std::uint8_t> bytes_from_3) {
  std::vector<std::uint8_t> sector(512, 0);
  sector[0] = 0x5A;
  sector[1] = 0xF0;
  sector[2] = code;
  std::copy(bytes_from_3.begin(), bytes_from_3.end(), sector.begin() + 3);
  // The CRC is taken last, once marker, class, code and parameters are in place; it covers bytes 0
  // to 509. Parameters must therefore end before byte 510, or the trailer would overwrite them.
  const std::uint16_t crc = crc16_ccitt(sector.data(), 512);
  sector[510] = static_cast<std::uint8_t>(crc >> 8);
  sector[511] = static_cast<std::uint8_t>(crc);
  return sector;
}

TEST_F(DeviceFolder, OneSectorServiceCommandsLayOutTheirParameters) {
  struct Case {
    const char* name;
    std::uint32_t (*send)();
    std::vector<std::uint8_t> expected;
  };
  const Case cases[] = {
      {"boot 0x00", [] { return send_boot_mode(0x00); }, sector_with(0x07, {0, 0, 0, 0})},
      {"boot 0x01", [] { return send_boot_mode(0x01); }, sector_with(0x07, {0, 1, 0, 0})},
      {"boot 0x80", [] { return send_boot_mode(0x80); }, sector_with(0x07, {0xFF, 0xFF, 0xFF, 0xFF})},
      {"boot 0x81", [] { return send_boot_mode(0x81); }, sector_with(0x07, {'B', 'O', 'O', 'T'})},
      {"boot 0x7E", [] { return send_boot_mode(0x7E); }, sector_with(0x07, {0, 0, 0, 0})},
      {"boot 0xFE", [] { return send_boot_mode(0xFE); }, sector_with(0x07, {0xFF, 0xFF, 0xFF, 0xFF})},
      {"0a", [] { return send_service_0a(); }, sector_with(0x0A, {})},
      {"ff", [] { return send_service_ff(); }, sector_with(0xFF, {})},
      {"e0 1", [] { return send_service_e0(1); }, sector_with(0xE0, {1, 0, 0, 0})},
      {"e0 0xFF00", [] { return send_service_e0(0xFF00); }, sector_with(0xE0, {0, 0xFF, 0, 0})},
      {"e0 0x10000", [] { return send_service_e0(0x10000); }, sector_with(0xE0, {0, 0, 1, 0})},
      {"e2 alone 0x2468", [] { return send_word_query(0x2468); }, sector_with(0xE2, {0x68, 0x24, 0, 0})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.send(), 512u);
    EXPECT_EQ(read_file("CMD.CMD"), c.expected);
  }
}

TEST_F(DeviceFolder, WordQuerySendsItsValueAndReadsTheAnswerLowByteFirst) {
  // The word is 0x34 + (0x12 << 8) = 0x1234; the third byte must have no influence.
  write_file("T-DRIVER.DMP", {0x34, 0x12, 0x99});
  const std::pair<std::uint32_t, std::vector<std::uint8_t>> cases[] = {
      {1, {1, 0, 0, 0}}, {0xFF00, {0, 0xFF, 0, 0}}, {0x10000, {0, 0, 1, 0}}};
  for (const auto& [value, bytes] : cases) {
    EXPECT_EQ(query_answer_word(value), 0x1234);
    EXPECT_EQ(read_file("CMD.CMD"), sector_with(0xE2, bytes)) << "value " << value;
  }
}

TEST_F(DeviceFolder, WordQueryNeverReturnsAnAnswerToACommandThatWasNotWritten) {
  write_file("T-DRIVER.DMP", {0x34, 0x12});
  // A folder under the command's name makes the write fail while the answer file stays readable,
  // so returning 0x1234 here would mean a stale answer was passed on.
  std::filesystem::create_directory(folder_ / "CMD.CMD");  // the command cannot be written
  EXPECT_EQ(query_answer_word(7), 0);
  std::filesystem::remove(folder_ / "CMD.CMD");
  std::filesystem::remove(folder_ / "T-DRIVER.DMP");
  EXPECT_EQ(query_answer_word(7), 0) << "no answer file";
}

TEST_F(DeviceFolder, BlockQueryReadsTheAnswerFromTheStartOfTheDriverFile) {
  const auto answer = counting_bytes(4096);
  write_file("T-DRIVER.DMP", answer);
  // The two lengths lie on either side of 1 KiB, so both the window path and the direct path are
  // used. The result is a success flag, 1 or 0, not a byte count.
  std::vector<std::uint8_t> small(100), large(2048);
  EXPECT_EQ(query_answer_block(small.data(), 100), 1);
  EXPECT_TRUE(std::equal(small.begin(), small.end(), answer.begin()));
  EXPECT_EQ(read_file("CMD.CMD"), sector_with(0x04, {}));
  EXPECT_EQ(query_answer_block(large.data(), 2048), 1);
  EXPECT_TRUE(std::equal(large.begin(), large.end(), answer.begin()));
  EXPECT_EQ(query_answer_block(small.data(), 0), 0) << "a length of 0 reads nothing";

  std::filesystem::remove(folder_ / "CMD.CMD");
  std::filesystem::create_directory(folder_ / "CMD.CMD");
  EXPECT_EQ(query_answer_block(small.data(), 100), 0) << "command not written";
}

TEST_F(DeviceFolder, DataWriteSendsAllChunksInOneBatchWithZeroPadding) {
  struct Case {
    std::uint32_t count;
    std::vector<std::uint32_t> chunk_lengths;
  };
  const Case cases[] = {{256, {256}}, {257, {256, 1}}, {600, {256, 256, 88}}};
  // Chunk 0 goes to 0xFFFFFF00, chunk 1 wraps to 0 and chunk 2 goes to 0x100.
  const std::uint32_t address = 0xFFFFFF00;  // the chunk addresses wrap as 32-bit values
  const auto data = counting_bytes(600);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "count " << c.count);
    const auto sectors = static_cast<std::uint32_t>(c.chunk_lengths.size());
    ASSERT_EQ(send_write_data(address, data.data(), c.count), sectors * 512);
    const auto written = read_file("CMD.CMD");
    ASSERT_EQ(written.size(), sectors * 512u);
    for (std::uint32_t k = 0; k < sectors; ++k) {
      const std::uint32_t length = c.chunk_lengths[k];
      const std::uint32_t chunk_address = address + 256 * k;
      // Nine parameter bytes starting at byte 3 put the data at byte 12. Address and length are
      // low byte first, so a full chunk's length of 256 is stored as 0, 1.
      std::vector<std::uint8_t> params = {
          static_cast<std::uint8_t>(chunk_address), static_cast<std::uint8_t>(chunk_address >> 8),
          static_cast<std::uint8_t>(chunk_address >> 16), static_cast<std::uint8_t>(chunk_address >> 24),
          static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8), 0, 0, 0};
      // A short last chunk leaves zeros behind it: with 88 bytes the data fills 12 to 99, and
      // everything up to the trailer must be 0 rather than remains of an earlier chunk.
      params.insert(params.end(), data.begin() + 256 * k, data.begin() + 256 * k + length);
      EXPECT_EQ(std::vector<std::uint8_t>(written.begin() + 512 * k, written.begin() + 512 * (k + 1)),
                sector_with(0xE4, params))
          << "sector " << k;
    }
  }
}

TEST_F(DeviceFolder, EmptyDataWriteEmptiesTheCommandFile) {
  write_file("CMD.CMD", std::vector<std::uint8_t>(512, 0x11));
  // A null source is accepted here because a count of 0 leaves nothing to read from it.
  EXPECT_EQ(send_write_data(0, nullptr, 0), 0u);
  EXPECT_TRUE(read_file("CMD.CMD").empty());
}

TEST_F(DeviceFolder, DataWriteTooLargeForABatchSendsNothing) {
  const std::uint8_t byte = 0;
  // 2147483393 bytes need 8388608 chunks, and 8388608 * 512 is exactly 2^32, which wraps to 0 in
  // 32 bits. The source is a single byte, so the refusal has to come before any data is copied.
  for (std::uint32_t count : {0xFFFFFFFFu, 0x80000000u, 2147483393u}) {
    EXPECT_EQ(send_write_data(0, &byte, count), 0u) << count;
  }
  EXPECT_FALSE(std::filesystem::exists(folder_ / "CMD.CMD"));
}

TEST_F(DeviceFolder, DataWriteWithoutMemoryForItsBatchSendsNothing) {
  // The largest batch that fits a 32-bit length, 4 GiB less one sector, cannot be had
  // in a 32-bit process; a 64-bit one might get it, so only 32-bit builds try.
  if (sizeof(void*) != 4) GTEST_SKIP() << "needs a 32-bit address space";
  const std::uint8_t byte = 0;
  // This count gives 8388607 full chunks, or 4294966784 bytes, which passes the length limit, so
  // the failed allocation itself must lead to 0 and leave no command file.
  EXPECT_EQ(send_write_data(0, &byte, 2147483392u), 0u);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "CMD.CMD"));
}

}  // namespace
