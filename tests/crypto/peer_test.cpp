// Cross-checks against peer libraries (OpenSSL's libcrypto, Nettle, zlib): the same
// subkeys, the same ECB results and the same CRC-32 on random keys, buffers and splits.
// Native builds only; the peers are test-only dependencies.
#define OPENSSL_SUPPRESS_DEPRECATED  // the BF_* functions are the API under comparison
#include <nettle/blowfish.h>
#include <openssl/blowfish.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "blowfish_vectors.h"
#include "common/byte_order.h"
#include "crypto/blowfish.h"
#include "crypto/blowfish_internal.h"
#include "crypto/crc32.h"
#include "crypto/crc32_internal.h"

namespace {

// The distribution is over int because the standard does not allow an 8-bit type there. Bytes come
// from the caller's generator in turn, so a fixed seed and the same order of calls give the same
// keys and buffers again.
std::vector<std::uint8_t> random_bytes(std::mt19937& rng, std::size_t count) {
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<std::uint8_t> bytes(count);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(byte(rng));
  return bytes;
}

// Turns each group of four bytes around: 01 02 03 04 becomes 04 03 02 01. A second call undoes the
// first, and a tail of fewer than four bytes is left alone.
void reverse_halves(std::vector<std::uint8_t>& buffer) {
  for (std::size_t i = 0; i + 4 <= buffer.size(); i += 4) {
    msxdump::store32_le(&buffer[i], msxdump::load32_be(&buffer[i]));
  }
}

bool same_subkeys(const BlowfishContext& ours, const BF_KEY& openssl) {
  for (std::size_t i = 0; i < 18; ++i) {
    if (ours.p_array[i] != openssl.P[i]) return false;
  }
  // OpenSSL keeps the four S-boxes as one flat run of 1024 words, so entry 300 is box 1, index 44.
  for (std::size_t i = 0; i < 4 * 256; ++i) {
    if (ours.s_boxes[i / 256][i % 256] != openssl.S[i]) return false;
  }
  return true;
}

bool same_subkeys(const BlowfishContext& ours, const blowfish_ctx& nettle) {
  for (std::size_t i = 0; i < 18; ++i) {
    if (ours.p_array[i] != nettle.p[i]) return false;
  }
  // Nettle's boxes are already split by box, so the indexes carry over unchanged.
  for (std::size_t box = 0; box < 4; ++box) {
    for (std::size_t i = 0; i < 256; ++i) {
      if (ours.s_boxes[box][i] != nettle.s[box][i]) return false;
    }
  }
  return true;
}

// Writes the high half first, so 0x0123456789ABCDEF gives the bytes 01 23 45 67 89 AB CD EF, the
// order in which both peers take a block.
std::vector<std::uint8_t> be_bytes(std::uint64_t v) {
  std::vector<std::uint8_t> bytes(8);
  msxdump::store32_be(bytes.data(), static_cast<std::uint32_t>(v >> 32));
  msxdump::store32_be(bytes.data() + 4, static_cast<std::uint32_t>(v));
  return bytes;
}

// The plaintext must be whole 8-byte blocks, since each BF_ecb_encrypt call reads and writes
// exactly eight bytes. An empty plaintext skips the loop and gives an empty result.
std::vector<std::uint8_t> openssl_ecb(const std::vector<std::uint8_t>& key,
                                      const std::vector<std::uint8_t>& plain) {
  BF_KEY bf;
  BF_set_key(&bf, static_cast<int>(key.size()), key.data());
  std::vector<std::uint8_t> out(plain.size());
  for (std::size_t i = 0; i < plain.size(); i += 8) {
    BF_ecb_encrypt(&plain[i], &out[i], &bf, BF_ENCRYPT);
  }
  return out;
}

// The published vector tables as the peers compute them, so a mistyped row cannot pass.
TEST(BlowfishPeers, PublishedVectorsAgreeWithOpenSsl) {
  for (const auto& v : kBlowfishEcbVectors) {
    EXPECT_EQ(openssl_ecb(be_bytes(v.key), be_bytes(v.plain)), be_bytes(v.cipher))
        << std::hex << "key " << v.key;
  }
  // Each round uses the first length bytes of one long key, and row length - 1 holds the cipher
  // for it.
  for (std::size_t length = 1; length <= 24; ++length) {
    const std::vector<std::uint8_t> key(kBlowfishLongKey, kBlowfishLongKey + length);
    EXPECT_EQ(openssl_ecb(key, be_bytes(kBlowfishLongKeyPlain)),
              be_bytes(kBlowfishLongKeyCiphers[length - 1]))
        << "key length " << length;
  }
}

// Keys of 1 to 56 bytes against both peers, 57 to 100 against OpenSSL, which takes up to
// 72 key bytes and ignores the rest, as the cycling rule does.
TEST(BlowfishPeers, RandomKeysAndBuffersAgree) {
  std::mt19937 rng(0xB10F15);
  std::uniform_int_distribution<std::uint32_t> buffer_length(0, 3000);
  for (std::uint32_t key_length = 1; key_length <= 100; ++key_length) {
    SCOPED_TRACE(testing::Message() << "key length " << key_length);
    const auto key = random_bytes(rng, key_length);
    // Loads the key into g_cipher_context. The buffer calls below take no key, so this must come
    // before them in each round.
    set_cipher_key(key.data(), key_length);

    BF_KEY bf;
    BF_set_key(&bf, static_cast<int>(key_length), key.data());
    EXPECT_TRUE(same_subkeys(g_cipher_context, bf));
    blowfish_ctx nettle{};
    // Nettle takes keys only up to this size. For longer ones its context stays zeroed, and the
    // second check of the same condition below keeps it from being used.
    if (key_length <= BLOWFISH_MAX_KEY_SIZE) {
      blowfish_set_key(&nettle, key_length, key.data());
      EXPECT_TRUE(same_subkeys(g_cipher_context, nettle));
    }

    const std::uint32_t length = buffer_length(rng);
    // The buffer is sized in whole blocks, as both peers need, while encipher_buffer gets the raw
    // length, which need not be a multiple of 8.
    const auto plain = random_bytes(rng, cipher_block_count(length) * 8);
    auto ours = plain;
    // The peers read each half of a block as big-endian. Turning the halves around before and
    // after our cipher puts its input and output into the peers' byte order, so the buffers can be
    // compared byte for byte.
    reverse_halves(ours);
    encipher_buffer(ours.data(), length);
    reverse_halves(ours);
    EXPECT_EQ(ours, openssl_ecb(key, plain)) << "OpenSSL, " << length << " bytes";
    if (key_length <= BLOWFISH_MAX_KEY_SIZE) {
      std::vector<std::uint8_t> theirs(plain.size());
      blowfish_encrypt(&nettle, plain.size(), theirs.data(), plain.data());
      EXPECT_EQ(ours, theirs) << "Nettle, " << length << " bytes";
    }

    // The comparison above left the ciphertext in the peers' order, so it is turned back before
    // deciphering, and the result once more before it is compared with the plaintext.
    reverse_halves(ours);
    decipher_buffer(ours.data(), length);
    reverse_halves(ours);
    EXPECT_EQ(ours, plain);
  }
}

// Starts from 0, zlib's initial value. An empty stream gives 0 even if its data pointer is null,
// which matches the running values below when their loop never runs.
std::uint32_t zlib_crc(const std::uint8_t* data, std::size_t length) {
  return static_cast<std::uint32_t>(crc32(0, data, static_cast<uInt>(length)));
}

TEST(Crc32Peers, RandomSplitsAgreeWithZlibOverTheWhole) {
  std::mt19937 rng(0xC3C32);
  std::uniform_int_distribution<std::uint32_t> stream_length(0, 200000);
  std::uniform_int_distribution<std::uint32_t> piece(0, 20000);
  for (int round = 0; round < 30; ++round) {
    const auto stream = random_bytes(rng, stream_length(rng));
    const std::uint32_t expected = zlib_crc(stream.data(), stream.size());
    const auto size = static_cast<std::uint32_t>(stream.size());
    std::uint32_t crc = 0;
    std::uint32_t table = 0;
    std::uint32_t clmul = 0;
    for (std::uint32_t at = 0; at < size;) {
      // Cuts the last piece to what is left: with 25000 bytes and draws of 18000 and 12000, the
      // second piece is 7000. A draw of 0 does not advance, and checks that an empty piece leaves
      // the value alone.
      const std::uint32_t n = std::min(piece(rng), size - at);
      crc = crc32_accumulate(crc, stream.data() + at, n);
      table = crc32_accumulate_table(table, stream.data() + at, n);
      // Called only where the CPU supports it. Elsewhere clmul stays 0, so its comparison below
      // has the same condition.
      if (crc32_clmul_supported()) clmul = crc32_accumulate_clmul(clmul, stream.data() + at, n);
      at += n;
    }
    EXPECT_EQ(crc, expected) << size << " bytes";
    EXPECT_EQ(table, expected) << size << " bytes, table path";
    if (crc32_clmul_supported()) {
      EXPECT_EQ(clmul, expected) << size << " bytes, clmul path";
    }
    EXPECT_EQ(crc32_compute(stream.data(), size), expected) << size << " bytes in one call";
  }
}

}  // namespace
