// The device model in-process: bank selection, command handling, write-through
// timing, answers, faults and pacing.
#include <gtest/gtest.h>

#include <bit>
#include <cerrno>
#include <random>
#include <thread>

#include "model/cartridge.h"
#include "model/device_model.h"
#include "sim_test_util.h"

namespace msxsim {
namespace {

using namespace msxsim::testing;

// A cartridge of seeded random bytes, so bank contents owe nothing to the model.
const Bytes& random_cartridge() {
  // Built at the first call and then shared by the tests, which must not change it. The C++
  // standard fixes the sequence of mt19937 for a given seed, so the bytes are the same on every
  // platform.
  static const Bytes image = [] {
    Bytes bytes(kCartridgeSize);
    std::mt19937 rng(1234);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(rng());
    return bytes;
  }();
  return image;
}

DeviceOptions with_cartridge() {
  DeviceOptions options;
  options.cartridge = random_cartridge();
  return options;
}

// Copies one bank out of the whole image: bank 3 is bytes 196608 to 262143. The bank must be below
// kBankCount, or the iterators run past the end.
Bytes bank_of(const Bytes& cartridge, unsigned bank) {
  const auto start = cartridge.begin() + static_cast<std::ptrdiff_t>(bank * kBankSize);
  return Bytes(start, start + static_cast<std::ptrdiff_t>(kBankSize));
}

TEST(SimDevice, DumpRomIsOpenBusUntilBeginThenServesTheSelectedBank) {
  DeviceModel device(with_cartridge());
  // Bank selection before begin reaches an unpowered cartridge.
  send_batch(device, select_sector(3));
  // With no bank selected, the file still has its full length and reads as 0xFF throughout.
  EXPECT_EQ(read_file(device, DeviceFile::dump, 0, kBankSize), Bytes(kBankSize, 0xFF));
  EXPECT_FALSE(device.selected_bank());

  send_batch(device, begin_sector());
  // Begin selects bank 0 by itself. The selection of bank 3 sent too early isn't remembered.
  EXPECT_EQ(read_file(device, DeviceFile::dump, 0, kBankSize), bank_of(random_cartridge(), 0));
  for (unsigned bank = 0; bank < kBankCount; ++bank) {
    send_batch(device, select_sector(static_cast<std::uint8_t>(bank)));
    ASSERT_EQ(read_file(device, DeviceFile::dump, 0, kBankSize), bank_of(random_cartridge(), bank))
        << "bank " << bank;
  }
  // The value is taken modulo 32; other addresses do not switch banks.
  send_batch(device, select_sector(0x25));
  // 0x25 is 37, and 37 modulo 32 is 5.
  EXPECT_EQ(device.selected_bank(), 5u);
  // Bytes 4 and 5 hold the address, low byte first: 0x7ff3, one above the bank register at 0x7ff2.
  // The 9 in byte 12 must therefore not become the bank.
  send_batch(device, make_sector(kClassDump, 0x03, {{4, 0xF3}, {5, 0x7F}, {12, 9}}));
  EXPECT_EQ(device.selected_bank(), 5u);
  // A read inside the bank and one past the end behave as on a file.
  EXPECT_EQ(read_file(device, DeviceFile::dump, kBankSize - 4, 16),
            Bytes(random_cartridge().begin() + 6 * kBankSize - 4,
                  random_cartridge().begin() + 6 * kBankSize));
  EXPECT_TRUE(read_file(device, DeviceFile::dump, kBankSize, 16).empty());

  const auto& events = device.events();
  // The log shows the value as it was sent, not the 5 it was reduced to.
  EXPECT_TRUE(contains(events, "write-byte address=0x7ff2 value=0x25"));
  EXPECT_TRUE(contains(events, "read DUMP.ROM offset=0 length=65536 bank=none"));
  EXPECT_TRUE(contains(events, "read DUMP.ROM offset=0 length=65536 bank=31"));
  EXPECT_TRUE(contains(events, "write CMD.CMD offset=0 length=512"));
}

TEST(SimDevice, SyntheticBanksNameThemselvesAndDiffer) {
  DeviceModel device{DeviceOptions{}};
  send_batch(device, begin_sector());
  std::vector<Bytes> banks;
  for (unsigned bank = 0; bank < kBankCount; ++bank) {
    send_batch(device, select_sector(static_cast<std::uint8_t>(bank)));
    banks.push_back(read_file(device, DeviceFile::dump, 0, kBankSize));
    char header[32];
    std::snprintf(header, sizeof header, "MSXDUMP-SIM BANK %02u", bank);
    // Making a string from the pointer stops at the first zero byte, so this also requires the
    // title to be ended by one.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(banks.back().data())), header);
  }
  for (unsigned a = 0; a < kBankCount; ++a) {
    for (unsigned b = a + 1; b < kBankCount; ++b) {
      // Compares bytes 32 to 63, behind the title. Banks that differed in their titles alone would
      // fail here.
      EXPECT_FALSE(std::equal(banks[a].begin() + 32, banks[a].begin() + 64, banks[b].begin() + 32))
          << a << " and " << b << " share a pattern";
    }
  }
  // Two separate calls must give the same image, so a dump can be checked against a freshly made
  // one.
  EXPECT_EQ(make_synthetic_cartridge(), make_synthetic_cartridge());
}

TEST(SimDevice, InvalidSectorsAreLoggedAndSkippedWhileTheRestOfTheBatchActs) {
  DeviceModel device(with_cartridge());
  Bytes bad_marker = select_sector(4);
  // Overwrites the marker at the front of the sector, which is reported as the reason even though
  // the sector was changed after it was framed.
  bad_marker[0] = 0;
  Bytes bad_crc = select_sector(6);
  // Changes a byte after the checksum was worked out, so the marker is still right and the
  // checksum no longer is.
  bad_crc[12] = 7;
  send_batch(device, join({begin_sector(), bad_marker, bad_crc, select_sector(2)}));
  EXPECT_EQ(actions(device.events()),
            (std::vector<std::string>{"begin", "sector invalid reason=marker",
                                      "sector invalid reason=crc",
                                      "write-byte address=0x7ff2 value=0x02"}));
  // Banks 4 and 6 from the bad sectors were never selected, and the good sector behind them was
  // still reached.
  EXPECT_EQ(device.selected_bank(), 2u);
}

// However the kernel cuts a batch into writes, the device acts on the same sectors.
TEST(SimDevice, SplitWritesActLikeOneWrite) {
  // Three sectors with different effects, so one lost, repeated or out of order changes the list
  // of actions.
  const Bytes batch = join({begin_sector(), select_sector(7), value_sector(0xE2, 0x1234)});
  DeviceModel whole(with_cartridge());
  send_batch(whole, batch);
  const auto expected = actions(whole.events());
  ASSERT_EQ(expected.size(), 3u);

  DeviceModel device(with_cartridge());
  // Tries every cut from after the first byte to before the last one, both inside sectors and on
  // their edges. A sector cut in two must act once, when its second part arrives.
  for (std::size_t split = 1; split < batch.size(); ++split) {
    // One device serves all the rounds and its log keeps growing, so the comparison starts from
    // this mark.
    const std::size_t mark = device.events().size();
    // Opening with truncation starts a new batch, so nothing of the round before may be joined to
    // this one.
    device.open(DeviceFile::command, {.write = true, .truncate = true});
    ASSERT_EQ(device.write_command(0, std::span(batch).first(split)), static_cast<std::int64_t>(split));
    ASSERT_EQ(device.write_command(split, std::span(batch).subspan(split)),
              static_cast<std::int64_t>(batch.size() - split));
    const std::vector<std::string> since(device.events().begin() + static_cast<std::ptrdiff_t>(mark),
                                         device.events().end());
    ASSERT_EQ(actions(since), expected) << "split at " << split;
  }
}

// Any offsets, sizes and bytes: CMD.CMD holds what a file would, and nothing breaks.
TEST(SimDevice, ArbitraryWritesKeepFileContent) {
  DeviceModel device{DeviceOptions{}};
  // What a plain file would hold after the same writes. Growing it fills with zeros, so a write
  // that starts past the end must leave zeros in the gap.
  Bytes reference;
  std::mt19937 rng(99);
  const Bytes valid = select_sector(1);
  for (int round = 0; round < 400; ++round) {
    const std::uint64_t offset = rng() % 4096;
    Bytes data(rng() % 1500);
    for (auto& byte : data) byte = static_cast<std::uint8_t>(rng());
    // Random bytes hardly ever form a valid sector, so in every third round one is put in front if
    // the data is long enough. Acting on commands must not disturb the content.
    if (round % 3 == 0 && data.size() >= kSectorSize) std::copy(valid.begin(), valid.end(), data.begin());
    ASSERT_EQ(device.write_command(offset, data), static_cast<std::int64_t>(data.size()));
    if (reference.size() < offset + data.size()) reference.resize(offset + data.size());
    std::copy(data.begin(), data.end(), reference.begin() + static_cast<std::ptrdiff_t>(offset));
    if (round % 50 == 49) {
      ASSERT_EQ(device.truncate_command(100), 0);
      reference.resize(100);
    }
    ASSERT_EQ(device.command_content(), reference) << "round " << round;
  }
  // Asks for far more than the file holds and must get just the content.
  EXPECT_EQ(read_file(device, DeviceFile::command, 0, 1 << 20), reference);
  // Offsets beyond what the medium holds fail without allocating, also near the top.
  const Bytes one(1, 0);
  EXPECT_EQ(device.write_command(kCommandFileLimit, one), -EFBIG);
  // Offset plus length wraps round to 0 here, so a limit check that simply added the two would let
  // this through.
  EXPECT_EQ(device.write_command(~std::uint64_t{0}, one), -EFBIG);
  EXPECT_EQ(device.truncate_command(kCommandFileLimit + 1), -EFBIG);
}

TEST(SimDevice, WriteThroughActsAtFsyncOrLateAtTheNextWriteOpen) {
  DeviceOptions options = with_cartridge();
  // In this mode a written command waits instead of acting at once.
  options.write_through = true;
  DeviceModel device(std::move(options));

  device.open(DeviceFile::command, {.write = true, .truncate = true});
  device.write_command(0, join({begin_sector(), select_sector(3)}));
  EXPECT_FALSE(device.selected_bank()) << "acted before fsync";
  // The flush is what makes the waiting commands act: begin first, then the selection of bank 3.
  EXPECT_EQ(device.fsync_command(), 0);
  EXPECT_EQ(device.selected_bank(), 3u);

  // Not flushed: the read that depends on it still sees bank 3, and the command only
  // lands when CMD.CMD is opened for the next batch, before that batch is written.
  device.open(DeviceFile::command, {.write = true, .truncate = true});
  device.write_command(0, select_sector(9));
  EXPECT_EQ(read_file(device, DeviceFile::dump, 0, 16),
            Bytes(random_cartridge().begin() + 3 * kBankSize,
                  random_cartridge().begin() + 3 * kBankSize + 16));
  device.open(DeviceFile::command, {.write = true, .truncate = true});
  // The open that truncates the file must first carry out what it held, or the selection of bank 9
  // would be lost.
  EXPECT_EQ(device.selected_bank(), 9u);
  const auto& events = device.events();
  const auto read_at = std::find(events.begin(), events.end(), "read DUMP.ROM offset=0 length=16 bank=3");
  const auto late_at = std::find(events.begin(), events.end(), "write-byte address=0x7ff2 value=0x09");
  ASSERT_NE(late_at, events.end());
  // Both iterators point into the same log, so their order is the order of events. If the read
  // were missing, read_at would be the end of the log and this would fail too.
  EXPECT_LT(read_at, late_at);

  // Truncation without an open also lets pending data take effect first.
  device.write_command(0, select_sector(11));
  EXPECT_EQ(device.truncate_command(0), 0);
  // The content is gone after the truncation, yet its command took effect, so the two happened in
  // that order.
  EXPECT_EQ(device.selected_bank(), 11u);
  EXPECT_TRUE(device.command_content().empty());
}

// One command and the exact text it must leave in the log.
struct ServiceRow {
  const char* name;
  Bytes sector;
  std::string line;
};

TEST(SimDevice, ServiceCommandsAreLogged) {
  // Boot mode shows bytes 3 to 6 of the sector as they are, so a 1 in byte 4 alone gives 00010000.
  // A data chunk has its length in bytes 7 and 8, low byte first: 0, and 1 + 256 = 257, lie
  // outside 1 to 256 and are logged as plain commands instead of writes.
  const ServiceRow rows[] = {
      {"boot mode", make_sector(kClassService, 0x07, {{3, 0x42}, {4, 0x4F}, {5, 0x4F}, {6, 0x54}}),
       "boot-mode bytes=424f4f54"},
      {"boot flag", make_sector(kClassService, 0x07, {{4, 0x01}}), "boot-mode bytes=00010000"},
      {"0a", make_sector(kClassService, 0x0A), "service-0a"},
      {"e0", value_sector(0xE0, 0x10000), "service-e0 value=0x00010000"},
      {"ff", make_sector(kClassService, 0xFF), "service-ff"},
      {"unknown service", make_sector(kClassService, 0x33), "command class=0xf0 code=0x33"},
      {"unknown dump", make_sector(kClassDump, 0x02), "command class=0x14 code=0x02"},
      {"unknown class", make_sector(0x77, 0x01), "command class=0x77 code=0x01"},
      {"chunk of 0", make_sector(kClassService, 0xE4, {{12, 0xAA}}), "command class=0xf0 code=0xe4"},
      {"chunk of 257", make_sector(kClassService, 0xE4, {{7, 0x01}, {8, 0x01}}),
       "command class=0xf0 code=0xe4"},
  };
  for (const ServiceRow& row : rows) {
    // A new device for each row, so its log holds the actions of one command.
    DeviceModel device{DeviceOptions{}};
    send_batch(device, row.sector);
    EXPECT_EQ(actions(device.events()), std::vector<std::string>{row.line}) << row.name;
  }
}

TEST(SimDevice, DataWriteBatchLogsEveryChunk) {
  // 600 bytes at 0x1000 as the tool sends them: chunks of 256, 256 and 88.
  Bytes data(600);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
  Bytes batch;
  std::vector<std::string> expected;
  // The steps start at 0, 256 and 512, which gives the addresses 0x1000, 0x1100 and 0x1200.
  for (std::size_t start = 0; start < data.size(); start += 256) {
    const std::size_t length = std::min<std::size_t>(256, data.size() - start);
    const std::uint32_t address = 0x1000 + static_cast<std::uint32_t>(start);
    Bytes sector(kSectorSize, 0);
    sector[1] = kClassService;
    sector[2] = 0xE4;
    sector[3] = static_cast<std::uint8_t>(address);
    // The address goes in low byte first. The ones used here fit in two bytes, so the bytes above
    // stay zero.
    sector[4] = static_cast<std::uint8_t>(address >> 8);
    // The length is also low byte first: 256 is 00 01 and 88 is 58 00.
    sector[7] = static_cast<std::uint8_t>(length);
    sector[8] = static_cast<std::uint8_t>(length >> 8);
    std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(start), length, sector.begin() + 12);
    // Framing must come after all other bytes are set, because a later change would make the
    // sector fail its checksum.
    frame_sector(std::span<std::uint8_t, kSectorSize>(sector.data(), kSectorSize));
    batch.insert(batch.end(), sector.begin(), sector.end());
    std::string hex;
    for (std::size_t i = 0; i < length; ++i) {
      char two[3];
      std::snprintf(two, sizeof two, "%02x", data[start + i]);
      hex += two;
    }
    char head[64];
    std::snprintf(head, sizeof head, "write-data address=0x%08x length=%zu data=", address, length);
    expected.push_back(head + hex);
  }
  DeviceModel device{DeviceOptions{}};
  send_batch(device, batch);
  // The three sectors arrive as one write of 3 * 512 = 1536 bytes, yet three actions are expected
  // below.
  EXPECT_TRUE(contains(device.events(), "write CMD.CMD offset=0 length=1536"));
  EXPECT_EQ(actions(device.events()), expected);
}

TEST(SimDevice, QueriesAnswerAtTheStartOfTheDriverFile) {
  DeviceModel device{DeviceOptions{}};
  send_batch(device, value_sector(0xE2, 0x1234));
  // The answer is the value XORed with 0xA5A5: 0x1234 becomes 0xB791, stored low byte first as 91
  // B7.
  EXPECT_EQ(read_file(device, DeviceFile::driver, 0, 2), (Bytes{0x91, 0xB7}));
  EXPECT_TRUE(contains(device.events(), "query-word value=0x00001234 answer=0xb791"));

  // The number in the title goes up with each query, so a host can tell a new answer from one left
  // over.
  for (unsigned n = 1; n <= 2; ++n) {
    send_batch(device, make_sector(kClassService, 0x04));
    const Bytes block = read_file(device, DeviceFile::driver, 0, 2048);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data())),
              "BLOCK ANSWER #" + std::to_string(n));
    EXPECT_NE(block[100], 0) << "pattern after the title";
  }
  // The answers leave the identification alone.
  EXPECT_EQ(read_file(device, DeviceFile::driver, kFirmwareIdOffset, 16),
            (Bytes{'S', 'I', 'M', 'D', 'E', 'V', ' ', 'F', 'W', ' ', '1', '.', '0', '2', 0, 0}));

  DeviceOptions options;
  // Fixed answers replace the computed ones, whatever value the query carries: 7 is sent below and
  // 0x1234 comes back, low byte first.
  options.word_answer = 0x1234;
  options.block_answer = Bytes{0xDE, 0xAD};
  DeviceModel fixed(std::move(options));
  send_batch(fixed, value_sector(0xE2, 7));
  // The bytes behind the two of the answer are still zero.
  EXPECT_EQ(read_file(fixed, DeviceFile::driver, 0, 4), (Bytes{0x34, 0x12, 0, 0}));
  send_batch(fixed, make_sector(kClassService, 0x04));
  EXPECT_EQ(read_file(fixed, DeviceFile::driver, 0, 4), (Bytes{0xDE, 0xAD, 0, 0}));
}

TEST(SimDevice, DisappearsAfterTheGivenDumpReads) {
  DeviceOptions options;
  options.disappear_after = 2;
  DeviceModel device(std::move(options));
  send_batch(device, begin_sector());
  EXPECT_EQ(read_file(device, DeviceFile::dump, 0, kBankSize).size(), kBankSize);
  EXPECT_FALSE(device.gone());
  EXPECT_EQ(read_file(device, DeviceFile::dump, 0, kBankSize).size(), kBankSize);
  // The second read was still served in full; the device goes after the last permitted read, not
  // during it.
  EXPECT_TRUE(device.gone());
  Bytes buffer(16);
  // Looking up or opening a file says that it doesn't exist, while reading one fails as an input
  // error, as it would for a handle opened earlier.
  for (DeviceFile file : kDeviceFiles) {
    EXPECT_EQ(device.file_size(file), -ENOENT);
    EXPECT_EQ(device.open(file, {}), -ENOENT);
    EXPECT_EQ(device.read(file, 0, buffer), -EIO);
  }
  EXPECT_EQ(device.write_command(0, begin_sector()), -EIO);
  EXPECT_EQ(device.fsync_command(), -EIO);
  EXPECT_EQ(std::count(device.events().begin(), device.events().end(), "gone"), 1);
  // The failed calls above left nothing in the log after this line.
  EXPECT_EQ(device.events().back(), "gone");
}

// Selects the bank and reads all of it. A begin must have been sent to the device before, or the
// selection has no effect.
Bytes read_bank(DeviceModel& device, unsigned bank) {
  send_batch(device, select_sector(static_cast<std::uint8_t>(bank)));
  return read_file(device, DeviceFile::dump, 0, kBankSize);
}

// Counts the bits in which the two differ: 0x0F and 0x0D differ in one. The second must be at
// least as long as the first. The cast is needed because XOR of two bytes gives an int and
// popcount takes unsigned types.
std::size_t differing_bits(const Bytes& a, const Bytes& b) {
  std::size_t bits = 0;
  for (std::size_t i = 0; i < a.size(); ++i) bits += static_cast<std::size_t>(std::popcount(static_cast<unsigned>(a[i] ^ b[i])));
  return bits;
}

TEST(SimDevice, StuckLinesHoldTheirLevelInEveryByteOfEveryBank) {
  DeviceOptions options = with_cartridge();
  // Bit 3 is held at 0, and bits 0 and 6 at 1: a true byte of 0xFF reads as 0xF7, and 0x00 reads
  // as 0x41.
  options.stuck_at_0 = 0x08;
  options.stuck_at_1 = 0x41;
  DeviceModel device(std::move(options));
  send_batch(device, begin_sector());
  for (unsigned bank : {0u, 17u}) {
    const Bytes read = read_bank(device, bank), want = bank_of(random_cartridge(), bank);
    for (std::size_t i = 0; i < read.size(); ++i) {
      ASSERT_EQ(read[i], (want[i] & ~0x08) | 0x41) << "bank " << bank << " byte " << i;
    }
  }
}

TEST(SimDevice, FlakyContactSpoilsItsShareOfReadsWithAFewBitsSameForASeed) {
  // Makes 200 reads on a new device, adds the number of wrong bits of each to flips and returns
  // how many reads had some. The new device starts its random sequence again from the seed.
  const auto spoiled_reads = [](std::uint32_t percent, std::uint64_t seed, std::vector<std::size_t>& flips) {
    DeviceOptions options = with_cartridge();
    options.flip_percent = percent;
    options.seed = seed;
    DeviceModel device(std::move(options));
    send_batch(device, begin_sector());
    int spoiled = 0;
    for (unsigned n = 0; n < 200; ++n) {
      const std::size_t bits = differing_bits(read_bank(device, n % 32), bank_of(random_cartridge(), n % 32));
      EXPECT_LE(bits, 3u);
      flips.push_back(bits);
      spoiled += bits != 0;
    }
    return spoiled;
  };
  std::vector<std::size_t> first, again, other, none, all;
  const int spoiled = spoiled_reads(20, 7, first);
  // 20 percent of 200 reads is 40. The limits leave room on both sides, and the fixed seed makes
  // the outcome the same in every run.
  EXPECT_GT(spoiled, 20);
  EXPECT_LT(spoiled, 60);
  spoiled_reads(20, 7, again);
  // Compares how many bits were wrong in each read, in order, not where they were.
  EXPECT_EQ(first, again) << "the same seed spoils the same reads";
  spoiled_reads(20, 8, other);
  EXPECT_NE(first, other);
  EXPECT_EQ(spoiled_reads(0, 7, none), 0);
  // Two flips can land on one bit and cancel; nearly every read is still spoiled.
  EXPECT_GT(spoiled_reads(100, 7, all), 190);
}

TEST(SimDevice, UnstableBankNeverReadsTheSameTwiceAndOthersStayClean) {
  DeviceOptions options = with_cartridge();
  options.unstable_banks = 1u << 5;
  DeviceModel device(std::move(options));
  send_batch(device, begin_sector());
  std::vector<Bytes> reads;
  for (int n = 0; n < 40; ++n) {
    const Bytes read = read_bank(device, 5);
    // Compares with all the earlier reads, not just the last, so a device that swapped between two
    // versions would be caught.
    for (const Bytes& earlier : reads) ASSERT_NE(read, earlier) << "read " << n;
    reads.push_back(read);
    // Reading bank 6 between the reads of bank 5 shows that the fault follows the bank and not the
    // time.
    ASSERT_EQ(read_bank(device, 6), bank_of(random_cartridge(), 6));
  }
}

TEST(SimDevice, ResetServesOpenBusFromThenOnWhileCommandsStillWork) {
  DeviceOptions options = with_cartridge();
  // Three reads are served and the fourth meets the open bus.
  options.reset_after = 3;
  DeviceModel device(std::move(options));
  send_batch(device, begin_sector());
  for (unsigned bank : {4u, 5u, 6u}) EXPECT_EQ(read_bank(device, bank), bank_of(random_cartridge(), bank));
  // Bank 6 comes first because it was read correctly just before: the device has changed, not the
  // bank.
  for (unsigned bank : {6u, 7u, 0u}) EXPECT_EQ(read_bank(device, bank), Bytes(kBankSize, 0xFF)) << bank;
  send_batch(device, join({begin_sector(), select_sector(2)}));
  EXPECT_EQ(device.selected_bank(), 2u) << "commands are taken as ever";
  // The register took bank 2, but the cartridge behind it stays silent.
  EXPECT_EQ(read_file(device, DeviceFile::dump, 0, kBankSize), Bytes(kBankSize, 0xFF)) << "no begin brings it back";
  EXPECT_FALSE(device.gone());
  // The later reads and the new begin don't log the reset again.
  EXPECT_EQ(std::count(device.events().begin(), device.events().end(), "reset"), 1);
}

TEST(SimDevice, MisselectionLandsOnAnotherBankAtItsRateSameForASeed) {
  // Asks for banks 0 to 31 in turn, 1000 selections in all, and returns where each one landed. The
  // register can be read without a check since begin has given it a value.
  const auto landings = [](std::uint32_t percent, std::uint64_t seed) {
    DeviceOptions options = with_cartridge();
    options.misselect_percent = percent;
    options.seed = seed;
    DeviceModel device(std::move(options));
    send_batch(device, begin_sector());
    std::vector<unsigned> banks;
    for (unsigned n = 0; n < 1000; ++n) {
      send_batch(device, select_sector(static_cast<std::uint8_t>(n % 32)));
      banks.push_back(*device.selected_bank());
    }
    return banks;
  };
  const std::vector<unsigned> first = landings(5, 3);
  std::size_t astray = 0;
  for (unsigned n = 0; n < first.size(); ++n) astray += first[n] != n % 32;
  // 5 percent of 1000 is 50, with room on both sides.
  EXPECT_GT(astray, 25u);
  EXPECT_LT(astray, 80u);
  EXPECT_EQ(landings(5, 3), first) << "the same seed goes astray at the same selections";
  EXPECT_NE(landings(5, 4), first);
  // The two ends of the range: at 0 no selection may go astray, and at 100 each must, even if the
  // bank is drawn at random.
  const std::vector<unsigned> never = landings(0, 3), always = landings(100, 3);
  for (unsigned n = 0; n < never.size(); ++n) {
    ASSERT_EQ(never[n], n % 32);
    ASSERT_NE(always[n], n % 32) << "a misselection never lands on the bank asked for";
  }
}

TEST(SimDevice, DisappearAfterZeroLetsDiscoveryThroughAndGoesAtTheFirstCommand) {
  DeviceOptions options;
  // Zero doesn't mean gone from the start: the driver file can still be opened and read, as a host
  // does to find the device.
  options.disappear_after = 0;
  DeviceModel device(std::move(options));
  EXPECT_EQ(device.open(DeviceFile::driver, {}), 0);
  EXPECT_EQ(read_file(device, DeviceFile::driver, kFirmwareIdOffset, 2048).size(), 2048u);
  // Opening the command file for writing is what makes it go, so not even one command is written.
  EXPECT_EQ(device.open(DeviceFile::command, {.write = true, .truncate = true}), -ENOENT);
  EXPECT_TRUE(device.gone());
  // The single action is the disappearance.
  EXPECT_EQ(actions(device.events()), std::vector<std::string>{"gone"});
}

TEST(SimDevice, DropOutFailsCommandsUntilTheNextReadAndForgetsTheBegin) {
  DeviceOptions options;
  // Unlike a disappearance this is temporary: the device leaves after one read and is back at the
  // next.
  options.drop_out_after = 1;
  DeviceModel device(std::move(options));
  send_batch(device, join({begin_sector(), select_sector(3)}));
  EXPECT_EQ(device.selected_bank(), 3u);
  EXPECT_EQ(read_file(device, DeviceFile::dump, 0, kBankSize).size(), kBankSize);
  // Away: every command fails, however often it is tried.
  for (int attempt = 0; attempt < 3; ++attempt) {
    // Attempts to send commands don't bring the device back, however many there are; that takes a
    // read.
    EXPECT_EQ(device.open(DeviceFile::command, {.write = true, .truncate = true}), -ENOENT);
    EXPECT_EQ(device.write_command(0, select_sector(4)), -EIO);
  }
  EXPECT_FALSE(device.selected_bank()) << "the begin is forgotten";
  // Back at the next read: commands go through, but selecting needs a new begin.
  EXPECT_EQ(read_file(device, DeviceFile::dump, 0, 4), Bytes(4, 0xFF));
  send_batch(device, select_sector(4));
  // The selection was taken without an error and still had no effect, so a host that merely
  // repeats the failed command would go on reading 0xFF.
  EXPECT_FALSE(device.selected_bank());
  EXPECT_EQ(read_file(device, DeviceFile::dump, 0, 4), Bytes(4, 0xFF));
  // Begin and selection in one batch are enough to recover.
  send_batch(device, join({begin_sector(), select_sector(4)}));
  EXPECT_EQ(device.selected_bank(), 4u);
  EXPECT_FALSE(device.gone());
  // More reads followed the return, and they didn't set off a second drop-out.
  EXPECT_EQ(std::count(device.events().begin(), device.events().end(), "dropped out"), 1);
}

TEST(SimDevice, OpenFaults) {
  struct Row {
    const char* name;
    DeviceOptions options;
    int error;
  };
  // The rows start with default options, and the two lines below switch on one fault in each.
  Row rows[] = {{"refused", {}, -EACCES}, {"write-protected", {}, -EROFS}};
  rows[0].options.refuse_commands = true;
  rows[1].options.read_only = true;
  for (Row& row : rows) {
    DeviceModel device(std::move(row.options));
    EXPECT_EQ(device.open(DeviceFile::command, {.write = true, .truncate = true}), row.error) << row.name;
    // Truncating the file by itself is refused with the same error as opening it to write.
    EXPECT_EQ(device.truncate_command(0), row.error) << row.name;
    EXPECT_EQ(device.open(DeviceFile::driver, {}), 0) << row.name;
    // Opening to read still works, so the fault can't be noticed before the first command is sent.
    EXPECT_EQ(device.open(DeviceFile::command, {}), 0) << row.name;
  }
  DeviceModel device{DeviceOptions{}};
  // These two files can't be written on a device with no faults set either.
  EXPECT_EQ(device.open(DeviceFile::dump, {.write = true}), -EACCES);
  EXPECT_EQ(device.open(DeviceFile::driver, {.write = true}), -EACCES);
}

TEST(SimDevice, ShortDriverCutsTheIdentification) {
  DeviceOptions options;
  options.short_driver = true;
  DeviceModel device(std::move(options));
  // The identification starts at 0x8000, so a file of 0x8008 bytes ends after 8 of its 16.
  EXPECT_EQ(device.file_size(DeviceFile::driver), 0x8008);
  EXPECT_EQ(read_file(device, DeviceFile::driver, kFirmwareIdOffset, 2048),
            (Bytes{'S', 'I', 'M', 'D', 'E', 'V', ' ', 'F'}));
  EXPECT_TRUE(contains(device.events(), "read T-DRIVER.DMP offset=32768 length=2048"));
}

TEST(SimDevice, PacesDumpReadsAndCommandWrites) {
  // Declared before the device, whose sleep function refers to it, so that it outlives the device.
  std::vector<std::chrono::microseconds> sleeps;
  DeviceOptions options;
  options.read_rate = 1'000'000;
  options.command_latency_us = 250;
  // The function passed in takes the place of real sleeping: the waits are noted and the test
  // itself doesn't pause.
  DeviceModel device(std::move(options), [&](std::chrono::microseconds d) { sleeps.push_back(d); });
  send_batch(device, begin_sector());
  read_file(device, DeviceFile::dump, 0, kBankSize);
  read_file(device, DeviceFile::driver, 0, 2048);  // not paced
  // 65536 bytes at 1,000,000 bytes a second take 65536 microseconds. The command's 250 come first,
  // and the driver read adds no entry.
  EXPECT_EQ(sleeps, (std::vector<std::chrono::microseconds>{std::chrono::microseconds(250),
                                                             std::chrono::microseconds(65536)}));
}

TEST(SimDevice, LogFileGetsEveryLineAppended) {
  const std::string path = ::testing::TempDir() + "msxdump_sim_log_test.log";
  // Clears away a log that an earlier run may have left.
  std::remove(path.c_str());
  {
    // Puts a line in the file beforehand, which must still be there at the end: the log is added
    // to, not started anew.
    std::FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("earlier\n", file);
    std::fclose(file);
  }
  DeviceModel device{DeviceOptions{}};
  ASSERT_TRUE(device.log().open_file(path));
  send_batch(device, begin_sector());
  std::string expected = "earlier\n";
  for (const std::string& line : device.events()) expected += line + "\n";
  // The device still exists at this point, so its lines must have reached the file without waiting
  // for it to be destroyed.
  std::FILE* file = std::fopen(path.c_str(), "r");
  ASSERT_NE(file, nullptr);
  std::string content;
  // The variable is an int because EOF has to differ from every byte value.
  for (int c; (c = std::fgetc(file)) != EOF;) content += static_cast<char>(c);
  std::fclose(file);
  std::remove(path.c_str());
  EXPECT_EQ(content, expected);
  EXPECT_EQ(device.events().size(), 3u);
}


// Devices that act on commands late or drop them: what DUMP.ROM and the word query's
// answer show after each command.
TEST(SimDevice, ALateBankRegisterServesTheSelectionOfNCommandsAgo) {
  for (std::uint32_t lag : {1u, 2u, 5u}) {
    DeviceOptions options = with_cartridge();
    options.bank_lag = lag;
    DeviceModel device(std::move(options));
    send_batch(device, begin_sector());
    // Entry n is the bank selected by command n, with the begin as command 0.
    std::vector<int> selected{0};  // the begin command selects bank 0
    for (std::uint8_t bank : {7, 3, 12, 30, 1, 9, 22}) {
      send_batch(device, select_sector(bank));
      selected.push_back(bank);
      const Bytes read = read_file(device, DeviceFile::dump, 0, kBankSize);
      const std::size_t at = selected.size() - 1;
      // With a lag of 2, the read after selecting 7 finds nothing yet and gives 0xFF, the one
      // after 3 serves bank 0, and the one after 12 serves bank 7.
      const Bytes want = at >= lag ? bank_of(random_cartridge(), static_cast<unsigned>(selected[at - lag]))
                                   : Bytes(kBankSize, 0xFF);  // no bank yet: the open bus
      EXPECT_EQ(read, want) << "lag " << lag << ", after selecting " << int{bank};
    }
    // The register and the data served disagree here, so the register can't be used to foresee
    // what a read returns.
    EXPECT_EQ(device.selected_bank(), 22u) << "the register itself follows every command";
  }
}

TEST(SimDevice, CommandsActOnlyTheirTimeAfterTheWrite) {
  DeviceOptions options = with_cartridge();
  options.act_after_ms = 40;
  DeviceModel device(std::move(options));
  send_batch(device, join({begin_sector(), select_sector(6)}));
  // Must be read within 40 ms of the write above, since the commands act once that time has
  // passed.
  EXPECT_EQ(read_file(device, DeviceFile::dump, 0, kBankSize), Bytes(kBankSize, 0xFF)) << "not yet begun";
  send_batch(device, value_sector(0xE2, 0x1234));
  EXPECT_EQ(read_file(device, DeviceFile::driver, 0, 2), Bytes({0, 0})) << "the answer comes late";
  // Longer than the delay and placed after both batches, so that all of their commands are due.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(read_file(device, DeviceFile::dump, 0, kBankSize), bank_of(random_cartridge(), 6));
  // The same rule as for the query without a delay, giving 0xB791.
  const std::uint16_t answer = 0x1234 ^ 0xA5A5;
  EXPECT_EQ(read_file(device, DeviceFile::driver, 0, 2),
            Bytes({static_cast<std::uint8_t>(answer), static_cast<std::uint8_t>(answer >> 8)}));
}

TEST(SimDevice, ACommandWhileBusyWithTheLastIsDropped) {
  DeviceOptions options = with_cartridge();
  // After a command the device is busy for this long, and what arrives meanwhile is lost rather
  // than kept for later.
  options.drop_busy_ms = 30;
  DeviceModel device(std::move(options));
  send_batch(device, begin_sector());
  send_batch(device, select_sector(5));  // at once: the device is still busy with the begin
  // Writing the dropped command reported no failure to the host; the data still being that of bank
  // 0, which begin selected, is what gives it away.
  EXPECT_EQ(read_file(device, DeviceFile::dump, 0, kBankSize), bank_of(random_cartridge(), 0));
  EXPECT_EQ(std::count(device.events().begin(), device.events().end(), "dropped class=0x14 code=0x03"), 1);
  // Longer than the 30 ms of being busy, so the same command sent again is taken.
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  send_batch(device, select_sector(5));
  EXPECT_EQ(read_file(device, DeviceFile::dump, 0, kBankSize), bank_of(random_cartridge(), 5));
}

}  // namespace
}  // namespace msxsim
