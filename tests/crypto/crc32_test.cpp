// CRC-32: check values through every path, every path against the byte-at-a-time
// reference at every length, alignment and split, and the folding constants.
#include "crypto/crc32.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "crypto/crc32_internal.h"

namespace {

using AccumulateFn = std::uint32_t (*)(std::uint32_t, const std::uint8_t*, std::uint32_t);

// A path under test: a function, and the dispatcher's ceiling while it runs.
struct Path {
  std::string name;
  AccumulateFn accumulate;
  Crc32Path ceiling = kCrc32Widest;
};

// Holds the dispatcher's ceiling for one scope, then lifts it.
class CeilingScope {
 public:
  explicit CeilingScope(Crc32Path ceiling) { crc32_set_path_ceiling(ceiling); }
  ~CeilingScope() { crc32_set_path_ceiling(kCrc32Widest); }
  CeilingScope(const CeilingScope&) = delete;
  CeilingScope& operator=(const CeilingScope&) = delete;
};

AccumulateFn path_function(Crc32Path path) {
  switch (path) {
    case Crc32Path::table:
      return crc32_accumulate_table;
    case Crc32Path::clmul:
      return crc32_accumulate_clmul;
    case Crc32Path::vpclmul256:
      return crc32_accumulate_vpclmul256;
    case Crc32Path::vpclmul512:
      return crc32_accumulate_vpclmul512;
    case Crc32Path::armv8_crc:
      return crc32_accumulate_armv8_crc;
    case Crc32Path::armv8_pmull:
      return crc32_accumulate_armv8_pmull;
  }
  return nullptr;
}

// Every path called directly where this CPU can run it, and crc32_accumulate with each
// path as the ceiling: with the wider paths forced off, the dispatcher takes the choice
// that a CPU without them makes, whatever this CPU has.
std::vector<Path> paths() {
  std::vector<Path> result = {{"reference", crc32_accumulate_reference}};
  // The 128-bit path in both encodings, whichever crc32_accumulate_clmul picks here.
  if (crc32_clmul_supported())
    result.push_back({"clmul, SSE encoding", crc32_accumulate_clmul_sse});
  if (crc32_clmul_avx_supported()) {
    result.push_back({"clmul, AVX encoding", crc32_accumulate_clmul_avx});
  }
  for (const Crc32Path path : kCrc32Paths) {
    if (crc32_path_supported(path)) result.push_back({crc32_path_name(path), path_function(path)});
    result.push_back(
        {std::string("dispatch up to ") + crc32_path_name(path), crc32_accumulate, path});
  }
  return result;
}

const std::uint8_t* bytes_of(const std::string& s) {
  return reinterpret_cast<const std::uint8_t*>(s.data());
}

std::vector<std::uint8_t> random_bytes(std::mt19937& rng, std::size_t count) {
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<std::uint8_t> bytes(count);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(byte(rng));
  return bytes;
}

TEST(Crc32Table, HoldsTheReflectedPolynomialTable) {
  EXPECT_EQ(g_crc32_table[0], 0u);
  EXPECT_EQ(g_crc32_table[1], 0x77073096u);
  EXPECT_EQ(g_crc32_table[128], 0xEDB88320u);
  EXPECT_EQ(g_crc32_table[255], 0x2D02EF8Du);
}

TEST(Crc32, CheckValuesOnEveryPath) {
  struct Case {
    std::string text;
    std::uint32_t crc;
  };
  const Case cases[] = {
      {"", 0x00000000},
      {"a", 0xE8B7BE43},
      {"123456789", 0xCBF43926},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339},
  };
  for (const auto& path : paths()) {
    const CeilingScope ceiling(path.ceiling);
    for (const auto& c : cases) {
      const auto length = static_cast<std::uint32_t>(c.text.size());
      EXPECT_EQ(path.accumulate(0, bytes_of(c.text), length), c.crc)
          << path.name << ", " << c.text.size() << " bytes";
    }
  }
  EXPECT_EQ(crc32_compute(bytes_of("123456789"), 9), 0xCBF43926u);
  EXPECT_EQ(crc32_compute(nullptr, 0), 0u);
}

// "123456789" one byte off alignment, as a checksum over a byte buffer must not care.
TEST(Crc32, CheckValueOffAlignment) {
  std::uint8_t storage[32] = {};
  for (std::size_t offset = 0; offset < 16; ++offset) {
    std::memcpy(storage + offset, "123456789", 9);
    EXPECT_EQ(crc32_compute(storage + offset, 9), 0xCBF43926u) << "offset " << offset;
  }
}

TEST(Crc32, EmptyInputReturnsThePreviousValue) {
  const std::uint8_t byte = 0;
  for (const auto& path : paths()) {
    const CeilingScope ceiling(path.ceiling);
    for (const std::uint32_t previous : {0u, 1u, 0xCBF43926u, 0xFFFFFFFFu}) {
      EXPECT_EQ(path.accumulate(previous, &byte, 0), previous) << path.name;
    }
  }
}

// All 32 bits of the previous value take part: 0xFFFFFFFF is a zero register, which zero
// bytes leave at zero, whatever the length and path.
TEST(Crc32, AllOnesPreviousValueIsAZeroRegister) {
  const std::vector<std::uint8_t> zeros(5000, 0);
  for (const auto& path : paths()) {
    const CeilingScope ceiling(path.ceiling);
    for (const std::uint32_t length :
         {1u, 15u, 16u, 127u, 128u, 129u, 1000u, 1024u, 2048u, 4111u, 5000u}) {
      EXPECT_EQ(path.accumulate(0xFFFFFFFF, zeros.data(), length), 0xFFFFFFFFu)
          << path.name << ", " << length << " bytes";
    }
    EXPECT_NE(path.accumulate(0, zeros.data(), 1), 0u) << path.name;
  }
}

TEST(Crc32, EveryPathMatchesTheReferenceAtEveryLengthAndAlignment) {
  std::mt19937 rng(32);
  const auto data = random_bytes(rng, 4096 + 16);
  std::vector<std::uint32_t> lengths;
  for (std::uint32_t n = 0; n <= 600; ++n) lengths.push_back(n);
  // Around each stride and threshold: the 128-bit path folds 4 or 8 lanes, the wide ones
  // start at 256 bytes with strides of 256 (four or eight registers) and then fold 64, 32,
  // then 16 bytes at a time, and the last 1 to 15 bytes in one step; ARMv8 folds from 128
  // bytes in strides of 64 and leaves up to 63 bytes to its CRC instructions.
  for (const std::uint32_t edge : {512u, 768u, 1024u, 1536u, 2048u, 4096u}) {
    for (const std::uint32_t delta : {1u, 15u, 16u, 17u, 63u, 64u, 65u}) {
      lengths.push_back(edge - delta);
      lengths.push_back(edge + (edge < 4096 ? delta : 0));
    }
  }
  std::uniform_int_distribution<std::uint32_t> any_previous;
  for (const auto& path : paths()) {
    const CeilingScope ceiling(path.ceiling);
    for (const std::uint32_t length : lengths) {
      for (std::uint32_t offset = 0; offset < 16; ++offset) {
        const std::uint32_t previous = any_previous(rng);
        const std::uint8_t* p = data.data() + offset;
        ASSERT_EQ(path.accumulate(previous, p, length),
                  crc32_accumulate_reference(previous, p, length))
            << path.name << ", " << length << " bytes at offset " << offset;
      }
    }
  }
}

TEST(Crc32, EveryPathMatchesTheReferenceAtRandomLengthsAndOffsets) {
  std::mt19937 rng(17);
  const auto data = random_bytes(rng, 70000 + 64);
  struct Case {
    std::uint32_t previous, offset, length, crc;
  };
  std::vector<Case> cases;
  std::uniform_int_distribution<std::uint32_t> any_previous, offset(0, 63), length(0, 70000);
  for (int i = 0; i < 200; ++i) {
    Case c{any_previous(rng), offset(rng), length(rng), 0};
    c.crc = crc32_accumulate_reference(c.previous, data.data() + c.offset, c.length);
    cases.push_back(c);
  }
  for (const auto& path : paths()) {
    const CeilingScope ceiling(path.ceiling);
    for (const Case& c : cases) {
      ASSERT_EQ(path.accumulate(c.previous, data.data() + c.offset, c.length), c.crc)
          << path.name << ", " << c.length << " bytes at offset " << c.offset;
    }
  }
}

// Every path reads only the bytes it is given: the last 1 to 15 bytes are taken by a
// 16-byte load that ends at the last byte, and the wide loads must stop short of the end.
// Each input sits alone in a heap block of its exact size, so that the address sanitizer
// build reports any read before or after it.
TEST(Crc32, EveryPathReadsOnlyTheGivenBytes) {
  std::mt19937 rng(5);
  const auto source = random_bytes(rng, 1100);
  std::vector<std::uint32_t> lengths;
  for (std::uint32_t n = 0; n <= 600; ++n) lengths.push_back(n);
  for (const std::uint32_t n : {767u, 769u, 1023u, 1025u, 1041u, 1087u, 1100u})
    lengths.push_back(n);
  for (const auto& path : paths()) {
    const CeilingScope ceiling(path.ceiling);
    for (const std::uint32_t length : lengths) {
      const std::vector<std::uint8_t> exact(source.begin(), source.begin() + length);
      ASSERT_EQ(path.accumulate(7, exact.data(), length),
                crc32_accumulate_reference(7, source.data(), length))
          << path.name << ", " << length << " bytes";
    }
  }
}

// Forcing the wider paths off leaves the widest one still allowed, where the CPU has it,
// and the table path always. A path that this CPU lacks is still reached as a ceiling by
// every test above; only calling it directly is left out, and said so.
TEST(Crc32Dispatch, TakesTheWidestSupportedPathUnderTheCeiling) {
  ASSERT_TRUE(crc32_path_supported(Crc32Path::table));
  bool narrower_supported = true;
  for (const Crc32Path ceiling : kCrc32Paths) {
    const bool supported = crc32_path_supported(ceiling);
    // Each path's CPU features include those of every narrower path.
    EXPECT_TRUE(narrower_supported || !supported) << crc32_path_name(ceiling);
    narrower_supported = supported;
    if (!supported) {
      std::printf("note: %s not called directly: this CPU or its OS lacks it\n",
                  crc32_path_name(ceiling));
    }

    const CeilingScope scope(ceiling);
    const Crc32Path chosen = crc32_chosen_path();
    EXPECT_LE(static_cast<int>(chosen), static_cast<int>(ceiling)) << crc32_path_name(ceiling);
    EXPECT_TRUE(crc32_path_supported(chosen)) << crc32_path_name(ceiling);
    if (supported) {
      EXPECT_EQ(chosen, ceiling);
    }
  }
  // With the ceiling lifted the choice returns to the widest path this CPU has.
  Crc32Path widest = Crc32Path::table;
  for (const Crc32Path path : kCrc32Paths) {
    if (crc32_path_supported(path)) widest = path;
  }
  EXPECT_EQ(crc32_chosen_path(), widest);
}

// Feeding a stream in pieces, each call given the result of the one before, gives the
// value of one call over the whole.
TEST(Crc32, SplitsAgreeWithTheWhole) {
  std::mt19937 rng(99);
  const auto data = random_bytes(rng, 300);
  const std::uint32_t whole = crc32_compute(data.data(), 300);
  for (std::uint32_t cut = 0; cut <= 300; ++cut) {
    const std::uint32_t first = crc32_accumulate(0, data.data(), cut);
    EXPECT_EQ(crc32_accumulate(first, data.data() + cut, 300 - cut), whole) << "cut " << cut;
  }

  const auto stream = random_bytes(rng, 20000);
  const std::uint32_t stream_crc = crc32_accumulate_reference(0, stream.data(), 20000);
  std::uniform_int_distribution<std::uint32_t> piece(0, 6000);
  for (const auto& path : paths()) {
    const CeilingScope ceiling(path.ceiling);
    for (int round = 0; round < 10; ++round) {
      std::uint32_t crc = 0;
      for (std::uint32_t at = 0; at < stream.size();) {
        const std::uint32_t n = std::min<std::uint32_t>(piece(rng), 20000 - at);
        crc = path.accumulate(crc, stream.data() + at, n);
        at += n;
      }
      EXPECT_EQ(crc, stream_crc) << path.name;
    }
  }
}

// The folding constants are x^n mod G in reflected form. The raw register of the message
// "byte 0x01, then length - 1 zero bytes" is x^(8 length + 31) mod G, reflected, which
// ties the polynomial arithmetic to the checksum itself.
TEST(Crc32FoldConstants, PolynomialArithmeticMatchesTheChecksum) {
  std::vector<std::uint8_t> message(200, 0);
  message[0] = 0x01;
  for (std::uint32_t length = 1; length <= 200; ++length) {
    const std::uint32_t raw = ~crc32_accumulate_reference(0xFFFFFFFF, message.data(), length);
    EXPECT_EQ(crc32_reflect(crc32_xpow_mod(8 * length + 31), 32), raw) << "length " << length;
  }
}

TEST(Crc32FoldConstants, MatchThePublishedValues) {
  struct Case {
    unsigned n;
    std::uint64_t constant;
  };
  // Folding by sixteen, four, three, two lanes and one lane of 128 bits, and from 64 bits
  // to 32.
  for (const Case c :
       {Case{16 * 128 + 32, 0x11542778A}, Case{16 * 128 - 32, 0x1322D1430},
        Case{4 * 128 + 32, 0x154442BD4}, Case{4 * 128 - 32, 0x1C6E41596},
        Case{3 * 128 + 32, 0x03DB1ECDC}, Case{3 * 128 - 32, 0x174359406},
        Case{2 * 128 + 32, 0x0F1DA05AA}, Case{2 * 128 - 32, 0x15A546366},
        Case{128 + 32, 0x1751997D0}, Case{128 - 32, 0x0CCAA009E}, Case{64, 0x163CD6124}}) {
    EXPECT_EQ(crc32_fold_constant(c.n), c.constant) << "x^" << c.n;
  }
  EXPECT_EQ(crc32_barrett_mu(), 0x1F7011641u);
  EXPECT_EQ(crc32_barrett_poly(), 0x1DB710641u);
}

}  // namespace

// Joining the CRC-32s of two pieces gives the CRC-32 of both, at every split of a buffer
// whose second piece runs from nothing to past 64 KiB, and for the 8 KiB blocks that the
// window search joins with one precomputed factor.
TEST(Crc32Combine, JoinedPiecesAgreeWithTheWhole) {
  std::mt19937 random(42);
  std::vector<std::uint8_t> data(70000);
  for (auto& byte : data) byte = static_cast<std::uint8_t>(random());
  const auto length = static_cast<std::uint32_t>(data.size());
  const std::uint32_t whole = crc32_compute(data.data(), length);
  for (std::uint32_t split : {0u, 1u, 2u, 3u, 7u, 8u, 255u, 4096u, 8192u, 65536u, 69999u, 70000u}) {
    const std::uint32_t a = crc32_compute(data.data(), split);
    const std::uint32_t b = crc32_compute(data.data() + split, length - split);
    EXPECT_EQ(crc32_combine(a, b, length - split), whole) << "split at " << split;
  }
  constexpr std::uint32_t kBlock = 8192;
  const std::uint32_t shift = crc32_shift_for(kBlock);
  std::uint32_t joined = 0;
  for (std::uint32_t at = 0; at + kBlock <= length; at += kBlock) {
    joined = crc32_combine_shifted(joined, crc32_compute(data.data() + at, kBlock), shift);
    EXPECT_EQ(joined, crc32_compute(data.data(), at + kBlock)) << "blocks to " << at + kBlock;
  }
}
