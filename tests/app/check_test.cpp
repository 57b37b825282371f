// The checks that --verify and msxdump-info share: stuck data lines and differing ranges.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "check/data_lines.h"
#include "check/differences.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The seed is fixed and the standard fixes the output of std::mt19937, so a seed gives the same 64
// KiB on every run. Only the low eight bits of each number are kept.
Bytes random_bank(unsigned seed) {
  std::mt19937 random(seed);
  Bytes bank(0x10000);
  for (auto& byte : bank) byte = static_cast<std::uint8_t>(random());
  return bank;
}

// Takes the bank by value, so the caller's data stays usable for the next case. The mask at_0 is
// cleared before at_1 is set: with 0x04 and 0x20, a byte 0x04 becomes 0x20.
Bytes with_lines(Bytes bank, std::uint8_t at_0, std::uint8_t at_1) {
  for (auto& byte : bank) byte = static_cast<std::uint8_t>((byte & ~at_0) | at_1);
  return bank;
}

TEST(StuckLines, NamesEveryLineThatNeverMovesInABankOfData) {
  struct Case {
    const char* name;
    Bytes bank;
    msxdump::StuckLines want;
  };
  const Bytes data = random_bank(1);
  // A bank mostly padding, with a little code: every line still moves.
  Bytes sparse(0x10000, 0xFF);
  // The 300 bytes of data are enough to pull every line to 0 somewhere, while the 0xFF around them
  // holds it at 1 elsewhere.
  for (std::size_t i = 0; i < 300; ++i) sparse[0x4000 + i] = data[i];
  // Each expected pair is the mask of lines stuck at 0, then the mask of those stuck at 1, with
  // bit n standing for Dn. Blank and nearly blank banks expect two empty masks, because a line
  // that never moves there proves nothing.
  const Case cases[] = {
      {"clean data", data, {}},
      {"D3 at 0", with_lines(data, 0x08, 0), {0x08, 0}},
      {"D0 and D7 at 1", with_lines(data, 0, 0x81), {0, 0x81}},
      {"D2 at 0, D5 at 1", with_lines(data, 0x04, 0x20), {0x04, 0x20}},
      {"D3 at 0 in padding and code", with_lines(sparse, 0x08, 0), {0x08, 0}},
      {"clean sparse bank", sparse, {}},
      {"blank 0xFF", Bytes(0x10000, 0xFF), {}},
      {"blank 0x00", Bytes(0x10000, 0x00), {}},
      // Too little moves to tell: only D0 and D1 ever change.
      {"padding and two odd bytes", [] { Bytes b(0x10000, 0xFF); b[10] = 0xFE; b[20] = 0xFD; return b; }(), {}},
      // The last line that may be called stuck: four lines move, four do not.
      {"four lines move", with_lines(data, 0xF0, 0), {0xF0, 0}},
      {"empty", Bytes(), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(msxdump::find_stuck_lines(c.bank), c.want) << c.name;
}

// The spans only view the vectors in others, which live until the end of the caller's full
// expression, so the search has to finish within this call.
msxdump::Differences differences(const Bytes& first, std::initializer_list<Bytes> others, std::size_t keep = 4) {
  std::vector<std::span<const std::uint8_t>> spans(others.begin(), others.end());
  return msxdump::find_differences(first, spans, keep);
}

TEST(Differences, RangesOfBytesWhereAnyReadDiffers) {
  const Bytes first(32, 0x55);
  Bytes a = first, b = first;
  a[0] = 0;             // 0
  // Neighbouring offsets join into one range even when different reads cause them: {5, 2} rather
  // than two ranges of one byte.
  a[5] = b[6] = 0;      // 5-6, from two reads
  for (int i = 10; i < 14; ++i) b[i] = 1;  // 10-13
  a[31] = 9;            // 31, the last byte
  const msxdump::Differences found = differences(first, {a, b});
  EXPECT_EQ(found.ranges, 4u);
  // The range lengths add up: 1 + 2 + 4 + 1 = 8.
  EXPECT_EQ(found.bytes, 8u);
  EXPECT_EQ(found.first, (std::vector<msxdump::ByteRange>{{0, 1}, {5, 2}, {10, 4}, {31, 1}}));

  // The limit shortens only the list of ranges; the count still reports all four.
  const msxdump::Differences kept = differences(first, {a, b}, 2);
  EXPECT_EQ(kept.ranges, 4u);
  EXPECT_EQ(kept.first, (std::vector<msxdump::ByteRange>{{0, 1}, {5, 2}}));

  EXPECT_EQ(differences(first, {first, first}), msxdump::Differences{});
  // A short read differs from the first past its end.
  const msxdump::Differences short_read = differences(first, {Bytes(first.begin(), first.begin() + 30)});
  // Offsets 30 and 31 have no counterpart in the 30-byte read, so they form one range of two
  // bytes.
  EXPECT_EQ(short_read.first, (std::vector<msxdump::ByteRange>{{30, 2}}));
}

TEST(StuckLines, OneLinePerLineAndLevelNamingItsBanks) {
  std::vector<msxdump::StuckLines> banks(40);
  // Banks 0 to 3 are consecutive and fold into "0-3", while 5 and 39 stand alone.
  for (const int bank : {0, 1, 2, 3, 5, 39}) banks[bank].at_0 = 0x08;
  // One bank with a line stuck at each level must give two separate messages.
  banks[7] = {0x01, 0x80};
  EXPECT_EQ(msxdump::describe_stuck_lines(banks),
            (std::vector<std::string>{
                "Data line D0 stuck at 0 in bank 7: a dirty or dead contact, most likely.",
                "Data line D3 stuck at 0 in banks 0-3, 5, 39: a dirty or dead contact, most likely.",
                "Data line D7 stuck at 1 in bank 7: a dirty or dead contact, most likely."}));
  EXPECT_EQ(msxdump::stuck_lines_json(banks[7]), R"([{"line":"D0","level":0},{"line":"D7","level":1}])");
  EXPECT_EQ(msxdump::stuck_lines_json({}), "[]");
  EXPECT_TRUE(msxdump::describe_stuck_lines(std::vector<msxdump::StuckLines>(32)).empty());
}

}  // namespace
