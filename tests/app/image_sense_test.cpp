// What --verify and a plain run make of the image as a whole, and of two reads of a bank.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "app/image_sense.h"
#include "app/dump.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes random_bytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  Bytes bytes(size);
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
  return bytes;
}

using BankRecords = std::vector<BankRecord>;

// An image of `banks` banks, random data in its first data_banks banks and fill above.
Bytes image_of(std::uint32_t data_banks, std::uint8_t fill = 0xFF, std::uint32_t banks = kBankCount) {
  Bytes image(banks * kBankSize, fill);
  const Bytes data = random_bytes(data_banks * kBankSize, 7);
  std::copy(data.begin(), data.end(), image.begin());
  return image;
}

BankRecords records_with(BankResult result, std::uint32_t banks = kBankCount) {
  BankRecords records(banks);
  for (BankRecord& record : records) record.result = result;
  return records;
}

TEST(ContentSign, NamesAnEmptySlotADeadCartridgeAndOneThatStoppedAnswering) {
  struct Case {
    const char* name;
    Bytes image;
    BankRecords records;
    ContentFinding want;
    const char* text;
  };
  BankRecords went_blank = records_with(BankResult::verified);
  went_blank[12].result = BankResult::went_blank;
  BankRecords gone_after_20 = records_with(BankResult::read);
  for (std::uint32_t bank = 20; bank < kBankCount; ++bank) gone_after_20[bank].result = BankResult::not_read;
  Bytes mixed_blank(kImageSize, 0xFF);
  std::fill(mixed_blank.begin() + 3 * kBankSize, mixed_blank.begin() + 4 * kBankSize, 0x00);
  Bytes blank_then_00 = image_of(13);
  std::fill(blank_then_00.begin() + 20 * kBankSize, blank_then_00.end(), 0x00);
  // D0-D4 held at 0: only three lines change.
  Bytes five_low = image_of(32);
  for (auto& byte : five_low) byte &= 0xE0;

  const Case cases[] = {
      {"a good cartridge", image_of(32), records_with(BankResult::read), {}, ""},
      // Cartridges of 64 KiB, 128 KiB, 256 KiB, 512 KiB and 1 MiB may read 0xFF above.
      {"1 MiB", image_of(16), records_with(BankResult::read), {}, ""},
      {"512 KiB, 0x00 above", image_of(8, 0x00), records_with(BankResult::read), {}, ""},
      {"64 KiB", image_of(1), records_with(BankResult::read), {}, ""},
      {"an empty slot", Bytes(kImageSize, 0xFF), records_with(BankResult::verified),
       {ContentSign::no_data, 0, false, 0xFF, 0}, "Every byte read is 0xFF: the slot is empty, or the cartridge is dead."},
      {"all lines low", Bytes(kImageSize, 0x00), records_with(BankResult::read),
       {ContentSign::no_data, 0, false, 0x00, 0}, "Every byte read is 0x00: the slot is empty, or the cartridge is dead."},
      {"blank banks of both values", mixed_blank, records_with(BankResult::read),
       {ContentSign::no_data, 0, false, -1, 0},
       "Every bank read is all 0xFF or all 0x00: the slot is empty, or the cartridge is dead."},
      {"0xFF from bank 13", image_of(13), records_with(BankResult::read),
       {ContentSign::stopped, 13, false, 0xFF, 0},
       "The cartridge stopped answering at bank 13: every bank from there on reads 0xFF, and no cartridge size ends there."},
      {"0xFF, then 0x00, from bank 13", blank_then_00, records_with(BankResult::read),
       {ContentSign::stopped, 13, false, -1, 0},
       "The cartridge stopped answering at bank 13: every bank from there on reads 0xFF or 0x00, and no cartridge size ends there."},
      // Where a size ends, only the bank's own reads can tell a reset.
      {"went blank in bank 12, 0xFF from bank 12", image_of(12), went_blank,
       {ContentSign::stopped, 12, true, 0xFF, 0}, "The cartridge stopped answering in bank 12: its reads turned from data to 0xFF."},
      {"the banks not read are left out", image_of(17, 0x00), gone_after_20,
       {ContentSign::stopped, 17, false, 0x00, 0},
       "The cartridge stopped answering at bank 17: every bank from there on reads 0x00, and no cartridge size ends there."},
      {"nothing read", Bytes(kImageSize, 0xFF), records_with(BankResult::not_read), {}, ""},
      {"five lines low", five_low, records_with(BankResult::verified), {ContentSign::few_lines, 0, false, -1, 0xE0},
       "Only data lines D5, D6, D7 ever change in what was read; D0, D1, D2, D3, D4 never do, which no cartridge's "
       "data does: dead contacts, most likely."},
      // The judgement takes its bank count from the records, not from the device.
      {"an image of 12 banks, all data", image_of(12, 0xFF, 12), records_with(BankResult::read, 12), {}, ""},
      {"an image of 12 banks, 0xFF from bank 6", image_of(6, 0xFF, 12), records_with(BankResult::read, 12),
       {ContentSign::stopped, 6, false, 0xFF, 0},
       "The cartridge stopped answering at bank 6: every bank from there on reads 0xFF, and no cartridge size ends there."},
  };
  for (const Case& c : cases) {
    const ContentFinding found = find_content_sign(c.image, c.records);
    EXPECT_EQ(found, c.want) << c.name;
    EXPECT_EQ(content_sign_text(found), c.text) << c.name;
  }
}

TEST(JudgeBanks, StuckLinesAreJudgedOverTheWholeImage) {
  // A good cartridge whose last bank is text and zeros: D7 never moves there, and moves
  // everywhere else.
  Bytes good = image_of(32);
  for (std::size_t i = 31 * kBankSize; i < kImageSize; ++i) good[i] = i % 3 == 0 ? 0 : 'a' + i % 26;
  BankRecords records = records_with(BankResult::verified);
  judge_banks(good, find_content_sign(good, records), records);
  for (const BankRecord& record : records) EXPECT_FALSE(bank_failed(record));

  // D3 dead: stuck in every bank, the accepted ones named.
  Bytes dead = image_of(32);
  for (auto& byte : dead) byte &= 0xF7;
  records = records_with(BankResult::verified);
  records[5].result = BankResult::unstable;
  judge_banks(dead, find_content_sign(dead, records), records);
  for (std::uint32_t bank = 0; bank < kBankCount; ++bank) {
    EXPECT_EQ(records[bank].stuck, (bank == 5 ? msxdump::StuckLines{} : msxdump::StuckLines{0x08, 0})) << bank;
    EXPECT_TRUE(bank_failed(records[bank])) << bank;
  }

  // Stopped at bank 13: the blank banks from there on are silent, those before stand.
  Bytes stopped = image_of(13);
  records = records_with(BankResult::verified);
  judge_banks(stopped, find_content_sign(stopped, records), records);
  for (std::uint32_t bank = 0; bank < kBankCount; ++bank) {
    EXPECT_EQ(records[bank].silent, bank >= 13) << bank;
    EXPECT_EQ(bank_failed(records[bank]), bank >= 13) << bank;
  }
}

TEST(VerifyBank, AReadDiffersWholesaleWhenAnotherBankOrTheOpenBusAnswered) {
  const Bytes bank = random_bytes(kBankSize, 1);
  Bytes flipped = bank;  // a flaky contact: a few bits
  for (std::size_t i = 0; i < 50; ++i) flipped[i * 1000] ^= 0x11;
  Bytes line_open = bank;  // D6 open for the whole read: one bit in about half the bytes
  for (auto& byte : line_open) byte |= 0x40;
  Bytes two_lines_open = bank;
  for (auto& byte : two_lines_open) byte |= 0x41;
  // Another bank that shares three quarters of its bytes (padding) with this one.
  Bytes padded = bank, padded_other = bank;
  const Bytes other = random_bytes(kBankSize, 2);
  std::copy(other.begin(), other.begin() + kBankSize / 2, padded_other.begin());
  Bytes little_code(kBankSize, 0xFF);
  std::copy(bank.begin(), bank.begin() + 100, little_code.begin());

  struct Case {
    const char* name;
    const Bytes& a;
    Bytes b;
    bool wholesale;
  };
  const Case cases[] = {
      {"the same", bank, bank, false},
      {"flipped bits", bank, flipped, false},
      {"a line open", bank, line_open, false},
      {"two lines open", bank, two_lines_open, false},
      {"another bank", bank, other, true},
      {"another bank sharing half", padded, padded_other, true},
      {"the open bus", bank, Bytes(kBankSize, 0xFF), true},
      {"the open bus over a bank of little code", little_code, Bytes(kBankSize, 0xFF), true},
      {"0x00 against 0xFF", Bytes(kBankSize, 0x00), Bytes(kBankSize, 0xFF), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(differ_wholesale(c.a, c.b), c.wholesale) << c.name;
    EXPECT_EQ(differ_wholesale(c.b, c.a), c.wholesale) << c.name;
  }
}

}  // namespace
