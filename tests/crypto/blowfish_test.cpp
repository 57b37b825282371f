// Blowfish: published vectors through the block functions and the buffer operations, the
// interleaved buffer loops against the single-block reference, and the key schedule's
// equivalences.
#include "crypto/blowfish.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "common/byte_order.h"
#include "crypto/blowfish_internal.h"
#include "blowfish_vectors.h"

namespace {

using msxdump::load32_be;
using msxdump::load32_le;
using msxdump::store32_be;
using msxdump::store32_le;

// Writes the high half first, so 0x0123456789ABCDEF becomes the bytes 01 23 45 67 89 AB CD EF, the
// order in which the vectors' keys and blocks are written.
std::array<std::uint8_t, 8> be_bytes(std::uint64_t v) {
  std::array<std::uint8_t, 8> bytes{};
  store32_be(bytes.data(), static_cast<std::uint32_t>(v >> 32));
  store32_be(bytes.data() + 4, static_cast<std::uint32_t>(v));
  return bytes;
}

// Reverses the four bytes of every half: big-endian halves to the buffers' little-endian
// ones and back.
void reverse_halves(std::uint8_t* buffer, std::uint32_t length) {
  // Loading in one byte order and storing in the other reverses each word, so a second call
  // restores it. A tail shorter than four bytes is left alone.
  for (std::uint32_t i = 0; i + 4 <= length; i += 4) store32_le(buffer + i, load32_be(buffer + i));
}

// The P words and the S-boxes are all that a key determines, so equal contexts encrypt alike.
bool same_context(const BlowfishContext& a, const BlowfishContext& b) {
  return a.p_array == b.p_array && a.s_boxes == b.s_boxes;
}

std::vector<std::uint8_t> random_bytes(std::mt19937& rng, std::size_t count) {
  // The distribution draws int because the standard does not allow one over 8-bit types; each
  // result fits a byte and is narrowed afterwards.
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<std::uint8_t> bytes(count);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(byte(rng));
  return bytes;
}

// Encrypts a vector's block through blowfish_encrypt_block with its halves read big-endian,
// checks the cipher and the way back.
void expect_block_vector(const BlowfishContext& context, std::uint64_t plain,
                         std::uint64_t cipher) {
  std::uint32_t left = static_cast<std::uint32_t>(plain >> 32);
  std::uint32_t right = static_cast<std::uint32_t>(plain);
  blowfish_encrypt_block(context, left, right);
  // The left half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
  EXPECT_EQ((std::uint64_t{left} << 32) | right, cipher);
  blowfish_decrypt_block(context, left, right);
  EXPECT_EQ((std::uint64_t{left} << 32) | right, plain);
}

// The same vector through the buffer operations under g_cipher_context, with each half
// byte-reversed before and after: standard big-endian ECB.
void expect_buffer_vector(std::uint64_t plain, std::uint64_t cipher) {
  auto block = be_bytes(plain);
  // The buffer operations load each half little-endian. Bytes 01 23 45 67 reversed to 67 45 23 01
  // load as 0x01234567, the half that the vector means.
  reverse_halves(block.data(), 8);
  encipher_buffer(block.data(), 8);
  reverse_halves(block.data(), 8);
  EXPECT_EQ(block, be_bytes(cipher));
  // The check above needed standard order, so the block returns to the buffers' order before it is
  // deciphered.
  reverse_halves(block.data(), 8);
  decipher_buffer(block.data(), 8);
  reverse_halves(block.data(), 8);
  EXPECT_EQ(block, be_bytes(plain));
}

TEST(BlowfishTables, HoldPiFractionDigits) {
  // Checks the first and last word of each table: 18 P words and four S-boxes of 256 words.
  EXPECT_EQ(g_blowfish_initial_p[0], 0x243F6A88u);
  EXPECT_EQ(g_blowfish_initial_p[17], 0x8979FB1Bu);
  EXPECT_EQ(g_blowfish_initial_s[0][0], 0xD1310BA6u);
  EXPECT_EQ(g_blowfish_initial_s[3][255], 0x3AC372E6u);
}

TEST(BlowfishRoundFunction, AddsXorsAndAddsTheFourSBoxWords) {
  // All other entries are zero, so a wrong index or a wrong box would lose its term from the
  // result.
  BlowfishContext context{};
  context.s_boxes[0][0x12] = 0xFFFFFFFF;
  context.s_boxes[1][0x34] = 0x00000002;  // the sum wraps to 1
  context.s_boxes[2][0x56] = 0x00000010;
  context.s_boxes[3][0x78] = 0x80000000;
  // The input is split from its top byte down: 0x12, 0x34, 0x56, 0x78. The sum 0xFFFFFFFF + 2
  // wraps to 1, XOR with 0x10 gives 0x11, and adding 0x80000000 gives 0x80000011. Another order of
  // the operations, or a carry kept past 32 bits, would show here.
  EXPECT_EQ(blowfish_round_function(context, 0x12345678), 0x80000011u);
}

TEST(BlowfishVectors, EcbSet) {
  for (const auto& v : kBlowfishEcbVectors) {
    SCOPED_TRACE(testing::Message() << "key " << std::hex << v.key << " plain " << v.plain);
    const auto key = be_bytes(v.key);
    BlowfishContext context{};
    blowfish_key_schedule(context, key.data(), 8);
    expect_block_vector(context, v.plain, v.cipher);
    // The block functions take the local context, but the buffer operations use g_cipher_context,
    // so the same key has to be set up twice.
    set_cipher_key8(key.data());
    expect_buffer_vector(v.plain, v.cipher);
  }
}

TEST(BlowfishVectors, VariableKeyLengthSet) {
  // Each pass uses the first length bytes of one long key. The ciphers are stored from length 1
  // upwards, hence the index length - 1.
  for (std::uint32_t length = 1; length <= 24; ++length) {
    SCOPED_TRACE(testing::Message() << "key length " << length);
    const std::uint64_t cipher = kBlowfishLongKeyCiphers[length - 1];
    BlowfishContext context{};
    blowfish_key_schedule(context, kBlowfishLongKey, length);
    expect_block_vector(context, kBlowfishLongKeyPlain, cipher);
    set_cipher_key(kBlowfishLongKey, length);
    expect_buffer_vector(kBlowfishLongKeyPlain, cipher);
  }
}

// The buffer loops run several blocks side by side and finish the rest one by one; every
// block must come out as blowfish_encrypt_block makes it, at any count and alignment.
TEST(BlowfishBuffer, MatchesTheSingleBlockReference) {
  std::mt19937 rng(20261215);
  const auto key = random_bytes(rng, 16);
  set_cipher_key(key.data(), 16);
  // Running through every count from 0 to 40 exercises the side-by-side loop with different
  // remainders, and the single-block loop alone for short buffers.
  for (std::uint32_t blocks = 0; blocks <= 40; ++blocks) {
    // Offsets 1 and 3 put the blocks at odd addresses relative to the storage, which catches code
    // that relies on aligned words.
    for (std::uint32_t misalign : {0u, 1u, 3u}) {
      SCOPED_TRACE(testing::Message() << blocks << " blocks, offset " << misalign);
      auto storage = random_bytes(rng, blocks * 8 + misalign);
      std::uint8_t* buffer = storage.data() + misalign;
      std::vector<std::uint8_t> expected(buffer, buffer + blocks * 8);
      for (std::uint32_t b = 0; b < blocks; ++b) {
        // Halves are read little-endian here, as the buffer loops read them, so no reversal is
        // needed for the comparison.
        std::uint32_t left = load32_le(&expected[8 * b]);
        std::uint32_t right = load32_le(&expected[8 * b + 4]);
        blowfish_encrypt_block(g_cipher_context, left, right);
        store32_le(&expected[8 * b], left);
        store32_le(&expected[8 * b + 4], right);
      }
      // Both buffer operations work in place, so the plain bytes must be copied before the first
      // call.
      const std::vector<std::uint8_t> plain(buffer, buffer + blocks * 8);
      encipher_buffer(buffer, blocks * 8);
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer));
      decipher_buffer(buffer, blocks * 8);
      EXPECT_TRUE(std::equal(plain.begin(), plain.end(), buffer));
    }
  }
}

// A length that is not a multiple of 8 is served by one last whole block; nothing past it
// is touched.
TEST(BlowfishBuffer, CoversTheLengthRoundedUpToWholeBlocks) {
  const std::uint8_t key[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  set_cipher_key8(key);
  struct Case {
    std::uint32_t length;
    std::uint32_t covered;
  };
  for (const Case c : {Case{0, 0}, Case{1, 8}, Case{7, 8}, Case{8, 8}, Case{9, 16},
                       Case{13, 16}, Case{16, 16}, Case{33, 40}}) {
    SCOPED_TRACE(testing::Message() << "length " << c.length);
    // Six blocks leave at least one untouched after the longest case, where length 33 covers 40
    // bytes.
    std::vector<std::uint8_t> buffer(48, 0xA5);
    encipher_buffer(buffer.data(), c.length);
    for (std::uint32_t b = 0; b < 48 / 8; ++b) {
      // A block counts as changed when at least one of its bytes differs. For length 9, blocks 0
      // and 1 must change and blocks 2 to 5 must keep their 0xA5.
      const bool changed = !std::all_of(&buffer[8 * b], &buffer[8 * b + 8],
                                        [](std::uint8_t x) { return x == 0xA5; });
      EXPECT_EQ(changed, 8 * b < c.covered) << "block " << b;
    }
    // Given the same unrounded length, deciphering must cover the same blocks, or part of the
    // buffer would stay encrypted.
    decipher_buffer(buffer.data(), c.length);
    EXPECT_EQ(buffer, std::vector<std::uint8_t>(48, 0xA5));
  }
}

TEST(BlowfishBuffer, BlockCountCannotWrapNearFourGiB) {
  struct Case {
    std::uint32_t length;
    std::uint32_t blocks;
  };
  // Rounding up as (length + 7) / 8 in 32 bits works up to 0xFFFFFFF8. At 0xFFFFFFF9 the sum wraps
  // to 0 and would give no blocks instead of 0x20000000.
  for (const Case c : {Case{0, 0}, Case{1, 1}, Case{8, 1}, Case{9, 2}, Case{0xFFFFFFF0, 0x1FFFFFFE},
                       Case{0xFFFFFFF8, 0x1FFFFFFF}, Case{0xFFFFFFF9, 0x20000000},
                       Case{0xFFFFFFFF, 0x20000000}}) {
    EXPECT_EQ(cipher_block_count(c.length), c.blocks) << "length " << c.length;
  }
}

// With every P and S word zero the round function is zero, so each block only has its
// halves exchanged.
TEST(BlowfishBuffer, BlankContextExchangesTheHalves) {
  // Writes the shared context directly, with no key schedule. It stays blank after this test, so
  // any later test must set its own key before using the buffer operations.
  g_cipher_context = BlowfishContext{};
  const std::vector<std::uint8_t> plain = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  // Only the halves trade places; the bytes inside each keep their order, because they are loaded
  // and stored in the same byte order.
  const std::vector<std::uint8_t> swapped = {5, 6, 7, 8, 1, 2, 3, 4, 13, 14, 15, 16, 9, 10, 11, 12};
  auto buffer = plain;
  encipher_buffer(buffer.data(), 16);
  EXPECT_EQ(buffer, swapped);
  buffer = plain;
  decipher_buffer(buffer.data(), 16);
  EXPECT_EQ(buffer, swapped);
}

TEST(BlowfishBuffer, DecipherUndoesEncipher) {
  std::mt19937 rng(7);
  // Key lengths run past 72 bytes, beyond what the key schedule uses, and such keys must still
  // work both ways.
  std::uniform_int_distribution<std::uint32_t> key_length(1, 80);
  std::uniform_int_distribution<std::uint32_t> length(0, 1000);
  for (int round = 0; round < 20; ++round) {
    const auto key = random_bytes(rng, key_length(rng));
    set_cipher_key(key.data(), static_cast<std::uint32_t>(key.size()));
    const std::uint32_t n = length(rng);
    // The calls write whole blocks, so the buffer is sized by the rounded length: n = 1 needs 8
    // bytes, and allocating only n would let them write past the end.
    const auto plain = random_bytes(rng, cipher_block_count(n) * 8);
    auto buffer = plain;
    encipher_buffer(buffer.data(), n);
    // A length of zero changes nothing, so the two buffers would be equal there.
    if (n > 0) {
      EXPECT_NE(buffer, plain);
    }
    decipher_buffer(buffer.data(), n);
    EXPECT_EQ(buffer, plain) << "key length " << key.size() << ", length " << n;
  }
}

TEST(BlowfishKeySchedule, EquivalentKeysGiveTheSameContext) {
  std::mt19937 rng(72);
  const auto long_key = random_bytes(rng, 80);
  auto long_key_changed_late = long_key;
  // The key is XORed into 18 P words of four bytes, 72 bytes in all. Flipping bytes 72 to 79
  // therefore changes nothing that the schedule reads.
  for (std::size_t i = 72; i < long_key_changed_late.size(); ++i) long_key_changed_late[i] ^= 0xFF;
  const std::uint8_t four[4] = {0xDE, 0xAD, 0xBE, 0xEF};
  const std::uint8_t four_twice[8] = {0xDE, 0xAD, 0xBE, 0xEF, 0xDE, 0xAD, 0xBE, 0xEF};

  BlowfishContext a{};
  BlowfishContext b{};
  // A short key is repeated until the P words are filled, so four bytes and the same four twice
  // supply identical key material.
  blowfish_key_schedule(a, four, 4);
  blowfish_key_schedule(b, four_twice, 8);
  EXPECT_TRUE(same_context(a, b)) << "4 bytes vs the same 4 twice";

  blowfish_key_schedule(a, long_key.data(), 80);
  blowfish_key_schedule(b, long_key_changed_late.data(), 80);
  EXPECT_TRUE(same_context(a, b)) << "keys that differ only after byte 72";
  blowfish_key_schedule(b, long_key.data(), 72);
  EXPECT_TRUE(same_context(a, b)) << "80 bytes vs their first 72";
  // With 71 bytes the key starts again one byte early, so the last P word takes byte 0 in place of
  // byte 71. The contexts differ as long as those two bytes do.
  blowfish_key_schedule(b, long_key.data(), 71);
  EXPECT_FALSE(same_context(a, b)) << "the 72nd byte counts";
}

TEST(BlowfishKeySchedule, GlobalKeySetupsAgreeAndForgetThePreviousKey) {
  const std::uint8_t key[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  const std::uint8_t other[5] = {9, 8, 7, 6, 5};
  BlowfishContext expected{};
  blowfish_key_schedule(expected, key, 8);

  g_cipher_context = BlowfishContext{};
  set_cipher_key8(key);
  EXPECT_TRUE(same_context(g_cipher_context, expected)) << "set_cipher_key8 on a blank context";
  // The other key leaves its own P words and S-boxes behind. The next setup has to start again
  // from the initial tables, or the result would depend on both keys.
  set_cipher_key(other, 5);
  set_cipher_key(key, 8);
  EXPECT_TRUE(same_context(g_cipher_context, expected)) << "set_cipher_key after another key";
}

TEST(BlowfishKeySchedule, KeyLengthZeroLeavesTheContextAsItWas) {
  const std::uint8_t key[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  BlowfishContext context{};
  blowfish_key_schedule(context, key, 8);
  const BlowfishContext before = context;
  // An empty key has no bytes to repeat, so the call must return before it resets any table; the
  // earlier key stays in force.
  blowfish_key_schedule(context, key, 0);
  EXPECT_TRUE(same_context(context, before));

  set_cipher_key8(key);
  set_cipher_key(key, 0);
  // Comparing the global context with the local copy works because both were set up from the same
  // eight bytes.
  EXPECT_TRUE(same_context(g_cipher_context, before));
}

}  // namespace
