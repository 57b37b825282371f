// Bank analysis, the size of the distinct data, and the comparison of two dumps.
#include <gtest/gtest.h>

#include "fixtures.h"
#include "info/analysis/analysis.h"
#include "info/analysis/compare.h"
#include "info/output/render_json.h"
#include "info/output/render_text.h"

namespace msxdump::info::test {
namespace {

// The tests build images from seeded random data and blank fill, and check what the analysis says
// about their banks of 64 KiB. analyse_banks comes first: its reports are the input of
// distinct_data_size and common_data_span, and the text and JSON output is made from a report that
// holds these results. The comparison tests are separate: they hand two images to compare_images
// and check which banks and offsets differ.
constexpr std::uint32_t kBank = 64 * KiB;

// Packs the bank states into one letter per bank, so that a whole image can be compared as a short
// string.
std::string states(const std::vector<BankReport>& banks) {
  std::string text;
  for (const auto& bank : banks) {
    switch (bank.state) {
      case BankState::blank_ff: text += 'F'; break;
      case BankState::blank_00: text += '0'; break;
      // The letter names the bank that was copied: 'a' for bank 0, 'b' for bank 1. This is
      // readable for the first 26 banks, which is enough for the 8 used here.
      case BankState::copy: text += static_cast<char>('a' + bank.copy_of); break;
      case BankState::distinct: text += 'D'; break;
    }
  }
  return text;
}

TEST(BankAnalysis, TellsBlankCopiedAndDistinctBanks) {
  const Bytes a = random_bytes(kBank, 1), b = random_bytes(kBank, 2);
  // The image starts as 0xFF throughout, so banks 2 and 6, which nothing is placed in, are the
  // blank ones.
  Bytes image(8 * kBank, 0xFF);
  place(image, 0, a);
  place(image, kBank, b);
  place(image, 3 * kBank, Bytes(kBank, 0x00));
  place(image, 4 * kBank, b);
  place(image, 5 * kBank, a);
  // The rest of bank 7 stays 0xFF, so a single other byte is enough to lose the blank state.
  image[7 * kBank + 100] = 0x12;  // one stray byte makes a bank distinct
  const auto banks = analyse_banks(image);
  // D distinct, F all 0xFF, 0 all 0x00, a/b copy of bank 0/1
  EXPECT_EQ(states(banks), "DDF0baFD");
  ASSERT_EQ(banks.size(), 8u);
  EXPECT_EQ(banks[5].offset, 5 * kBank);
  EXPECT_EQ(banks[5].length, kBank);
}

TEST(BankAnalysis, ShortLastBankIsComparedAtItsOwnLength) {
  const Bytes a = random_bytes(kBank, 3);
  Bytes image = a;
  // Bank 1 has 1000 bytes that match the start of bank 0. It still counts as distinct, since a
  // copy must have the same length as well as the same bytes.
  image.insert(image.end(), a.begin(), a.begin() + 1000);  // the start of bank 0 again
  const auto banks = analyse_banks(image);
  ASSERT_EQ(banks.size(), 2u);
  EXPECT_EQ(banks[1].length, 1000u);
  EXPECT_EQ(banks[1].state, BankState::distinct);
  // An empty image has no banks, rather than one of length 0.
  EXPECT_TRUE(analyse_banks(Bytes{}).empty());
}

struct SizeCase {
  const char* name;
  Bytes image;
  std::uint32_t expected;
};

// The expected sizes are 0 or a power of two, rounded up from where the data ends: 40 KiB gives 64
// KiB, and 5000 bytes give 8 KiB. Repeats are folded first, so 8 KiB mirrored 256 times still
// counts as 8 KiB.
TEST(BankAnalysis, DistinctDataSize) {
  const Bytes rom8 = random_bytes(8 * KiB, 4), rom32 = random_bytes(32 * KiB, 5);
  const Bytes rom128 = random_bytes(128 * KiB, 6), rom40 = random_bytes(40 * KiB, 7);
  Bytes padded128 = rom128;
  padded128.resize(kImageSize, 0xFF);
  Bytes late_bank(kImageSize, 0xFF);
  // The data ends at 20 * 64 + 8 = 1288 KiB, which rounds up to 2048 KiB. The blank banks before
  // it count, because the size is measured from the start of the image.
  place(late_bank, 20 * kBank, rom8);
  Bytes half_blank = rom32;  // a 32 KiB ROM then 0x00 to the end of the first bank, mirrored
  half_blank.resize(kBank, 0x00);
  // The second block differs from the first, so the shortest repeating unit is the pair of 16 KiB
  // and not one block.
  Bytes blocks_ab = repeated(rom8, 1);  // 8 KiB blocks A B A B...: B is distinct data
  blocks_ab.insert(blocks_ab.end(), rom32.begin(), rom32.begin() + 8 * KiB);
  Bytes rom40_padded = rom40;
  rom40_padded.resize(kBank, 0xFF);
  const SizeCase cases[] = {
      {"8 KiB mirrored through 2 MiB", repeated(rom8, 256), 8 * KiB},
      {"32 KiB mirrored through 2 MiB", repeated(rom32, 64), 32 * KiB},
      {"128 KiB mirrored", repeated(rom128, 16), 128 * KiB},
      {"128 KiB then 0xFF", padded128, 128 * KiB},
      {"data in bank 20 only", late_bank, 2048 * KiB},
      {"32 KiB then 0x00 in its bank, mirrored", repeated(half_blank, 32), 32 * KiB},
      {"two distinct 8 KiB blocks, mirrored", repeated(blocks_ab, 128), 16 * KiB},
      {"40 KiB then 0xFF", repeated(rom40_padded, 32), 64 * KiB},
      {"all 0xFF", Bytes(kImageSize, 0xFF), 0},
      {"all 0x00", Bytes(kImageSize, 0x00), 0},
      {"a 5000-byte image", random_bytes(5000, 8), 8 * KiB},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(distinct_data_size(c.image, analyse_banks(c.image)), c.expected) << c.name;
  }
}

// Where the data of each bank lies, and the line that sums it up: a plain ROM placed
// above the bank's start is said where it is, not measured from offset 0.
TEST(BankAnalysis, DataSpansAndTheirSummary) {
  const Bytes rom16 = random_bytes(16 * KiB, 12), rom32 = random_bytes(32 * KiB, 13);
  const Bytes rom128 = random_bytes(128 * KiB, 14);
  // Makes one bank of the fill byte with the ROM placed at the given offset. The ROM must fit
  // between that offset and the bank's end.
  const auto bank_with = [](std::uint32_t at, const Bytes& rom, std::uint8_t fill) {
    Bytes bank(kBank, fill);
    place(bank, at, rom);
    return bank;
  };
  Bytes single(kImageSize, 0x00);
  place(single, 0x4000, rom16);
  Bytes two_at_8000 = repeated(bank_with(0x8000, rom16, 0xFF), 2);  // two different banks
  // Overwriting the ROM in the second bank makes it distinct instead of a copy, while its span
  // stays the same as in bank 0. The summary must then speak of banks that hold data and not of
  // copies.
  place(two_at_8000, kBank + 0x8000, random_bytes(16 * KiB, 15));
  two_at_8000.resize(kImageSize, 0xFF);
  const struct {
    const char* name;
    Bytes image;
    DataSpan bank0;
    // Empty when the banks with data disagree on the span, or when no bank holds data.
    std::optional<DataSpan> common;
    const char* summary;
  } cases[] = {
      {"32 KiB at 0x4000 mirrored", repeated(bank_with(0x4000, rom32, 0xFF), 32), {0x4000, 32 * KiB},
       DataSpan{0x4000, 32 * KiB}, "Data spans 32 KiB at 0x4000 in each copy.\n"},
      {"16 KiB at 0x4000 amid 0x00, once", single, {0x4000, 16 * KiB}, DataSpan{0x4000, 16 * KiB},
       "Data spans 16 KiB at 0x4000 in bank 0.\n"},
      {"different 16 KiB at 0x8000 in two banks", two_at_8000, {0x8000, 16 * KiB}, DataSpan{0x8000, 16 * KiB},
       "Data spans 16 KiB at 0x8000 in each bank that holds data.\n"},
      {"16 KiB at 0x0000 mirrored", repeated(bank_with(0, rom16, 0xFF), 32), {0, 16 * KiB},
       DataSpan{0, 16 * KiB}, "Distinct data fits in 16 KiB.\n"},
      {"128 KiB mirrored", repeated(rom128, 16), {0, kBank}, DataSpan{0, kBank},
       "Distinct data fits in 128 KiB.\n"},
      {"banks that differ in span", [&] {
         // Bank 0 has its data at 0x4000 and bank 1 at 0, so there is no common span. The data
         // ends at 64 + 32 = 96 KiB, and the summary falls back to the rounded size of 128 KiB.
         Bytes image = bank_with(0x4000, rom16, 0xFF);
         const Bytes other = bank_with(0, rom32, 0xFF);
         image.insert(image.end(), other.begin(), other.end());
         return image;
       }(), {0x4000, 16 * KiB}, std::nullopt, "Distinct data fits in 128 KiB.\n"},
      {"all blank", Bytes(kImageSize, 0xFF), {0, 0}, std::nullopt,
       "Distinct data: none, the image holds only blank bytes.\n"},
  };
  for (const auto& c : cases) {
    ImageReport report;
    report.banks = analyse_banks(c.image);
    // The banks must be filled in before this call, which reads them.
    report.distinct_size = distinct_data_size(c.image, report.banks);
    EXPECT_EQ(report.banks[0].data, c.bank0) << c.name;
    EXPECT_EQ(common_data_span(report.banks), c.common) << c.name;
    const std::string text = format_report_text(image_model(report));
    EXPECT_NE(text.find(c.summary), std::string::npos) << c.name << "\n" << text;
    // The JSON keeps distinct_size and says the same in new fields.
    const std::string json = format_report_json(image_model(report));
    // The field is written even when there is no common span, with null as its value.
    const std::string span =
        c.common ? "\"data_span\":{\"offset\":" + std::to_string(c.common->offset) + ",\"length\":" +
                       std::to_string(c.common->length) + "}"
                 : "\"data_span\":null";
    EXPECT_NE(json.find(span), std::string::npos) << c.name << "\n" << json;
    EXPECT_NE(json.find("\"distinct_size\":" + std::to_string(report.distinct_size)), std::string::npos);
    // Two state names are enough here: bank 0 has no earlier bank to be a copy of, and in these
    // rows it is either distinct or filled with 0xFF.
    EXPECT_NE(json.find("\"state\":\"" + std::string(report.banks[0].state == BankState::distinct ? "distinct" : "blank-ff") +
                        "\",\"data\":{\"offset\":" + std::to_string(c.bank0.offset)),
              std::string::npos)
        << c.name << "\n" << json;
  }
}

TEST(Comparison, IdenticalImages) {
  const Bytes image = random_bytes(kImageSize, 9);
  const auto comparison = compare_images(image, image);
  EXPECT_TRUE(comparison.identical);
  EXPECT_EQ(comparison.differing_bytes, 0u);
  EXPECT_TRUE(comparison.banks.empty());
}

TEST(Comparison, ShowsTheBanksThatChangedBetweenDumps) {
  const Bytes first = random_bytes(kImageSize, 10);
  Bytes second = first;
  // The count is in bytes, so one flipped bit counts as one difference.
  second[3 * kBank + 4] ^= 0x01;   // bank 3: one flipped bit
  // XOR with 0xFF changes a byte whatever its value. The step of 2 leaves an equal byte between
  // the changed ones, so the reported offsets must be those of single bytes and not of a run.
  for (std::uint32_t i = 0; i < 20; ++i) second[17 * kBank + 0x100 + 2 * i] ^= 0xFF;  // bank 17: 20 bytes

  const auto comparison = compare_images(first, second);
  EXPECT_FALSE(comparison.identical);
  EXPECT_EQ(comparison.differing_bytes, 21u);
  ASSERT_EQ(comparison.banks.size(), 2u);
  EXPECT_EQ(comparison.banks[0].index, 3u);
  EXPECT_EQ(comparison.banks[0].offset, 3 * kBank);
  EXPECT_EQ(comparison.banks[0].differing_bytes, 1u);
  // Offsets count from the start of the image, not of the bank: 3 * 65536 + 4 = 196612.
  EXPECT_EQ(comparison.banks[0].first_offsets, std::vector<std::uint32_t>{3 * kBank + 4});
  EXPECT_EQ(comparison.banks[1].index, 17u);
  EXPECT_EQ(comparison.banks[1].differing_bytes, 20u);
  // The list of offsets stops at the limit, while the count above still covers all 20 bytes.
  ASSERT_EQ(comparison.banks[1].first_offsets.size(), kFirstOffsetsShown);
  for (std::uint32_t i = 0; i < kFirstOffsetsShown; ++i) {
    EXPECT_EQ(comparison.banks[1].first_offsets[i], 17 * kBank + 0x100 + 2 * i);
  }
}

TEST(Comparison, BytesOnlyOneImageHasDiffer) {
  const Bytes longer = random_bytes(kBank + 10, 11);
  // The shorter image stops 6 bytes before the longer one and equals it up to there. Those 6 bytes
  // have no partner and count as differences in bank 1, from offset 65540 on. Bank 0 is equal and
  // is not listed.
  const Bytes shorter(longer.begin(), longer.begin() + kBank + 4);
  const auto comparison = compare_images(shorter, longer);
  EXPECT_FALSE(comparison.identical);
  ASSERT_EQ(comparison.banks.size(), 1u);
  EXPECT_EQ(comparison.banks[0].index, 1u);
  EXPECT_EQ(comparison.banks[0].differing_bytes, 6u);
  EXPECT_EQ(comparison.banks[0].first_offsets.front(), kBank + 4);
}

}  // namespace
}  // namespace msxdump::info::test
