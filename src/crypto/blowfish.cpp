// Blowfish: round function, block operations, key schedule and the ECB buffer loops.
// A block's 16 rounds are a chain of dependent table loads, so the buffer loops run
// several independent blocks side by side; the single-block functions are the reference.
#include "crypto/blowfish.h"

#include <cstddef>

#include "common/byte_order.h"
#include "crypto/blowfish_internal.h"

constinit BlowfishContext g_cipher_context{};

namespace {

// Blocks in flight in the buffer loops: enough independent chains of table loads to keep
// the load ports busy. Measured best on 2 MiB: 8 on x86-64, 4 on i686, whose few
// registers make more blocks spill.
constexpr std::uint32_t kLanes = sizeof(void*) >= 8 ? 8 : 4;

[[gnu::always_inline]] inline std::uint32_t round_f(const BlowfishContext* c, std::uint32_t x) {
  const auto& s = c->s_boxes;
  return ((s[0][x >> 24] + s[1][(x >> 16) & 0xFF]) ^ s[2][(x >> 8) & 0xFF]) + s[3][x & 0xFF];
}

// The per-round P word is XORed into the half being changed, not into the one fed to F,
// which keeps it off the dependency chain; the result is the same.
[[gnu::always_inline]] inline void encrypt_pair(const BlowfishContext* c, std::uint32_t& left,
                                                std::uint32_t& right) {
  const auto& p = c->p_array;
  std::uint32_t l = left ^ p[0];
  std::uint32_t r = right;
  r = (r ^ p[1]) ^ round_f(c, l);
  l = (l ^ p[2]) ^ round_f(c, r);
  r = (r ^ p[3]) ^ round_f(c, l);
  l = (l ^ p[4]) ^ round_f(c, r);
  r = (r ^ p[5]) ^ round_f(c, l);
  l = (l ^ p[6]) ^ round_f(c, r);
  r = (r ^ p[7]) ^ round_f(c, l);
  l = (l ^ p[8]) ^ round_f(c, r);
  r = (r ^ p[9]) ^ round_f(c, l);
  l = (l ^ p[10]) ^ round_f(c, r);
  r = (r ^ p[11]) ^ round_f(c, l);
  l = (l ^ p[12]) ^ round_f(c, r);
  r = (r ^ p[13]) ^ round_f(c, l);
  l = (l ^ p[14]) ^ round_f(c, r);
  r = (r ^ p[15]) ^ round_f(c, l);
  l = (l ^ p[16]) ^ round_f(c, r);
  left = r ^ p[17];
  right = l;
}

[[gnu::always_inline]] inline void decrypt_pair(const BlowfishContext* c, std::uint32_t& left,
                                                std::uint32_t& right) {
  const auto& p = c->p_array;
  std::uint32_t l = left ^ p[17];
  std::uint32_t r = right;
  r = (r ^ p[16]) ^ round_f(c, l);
  l = (l ^ p[15]) ^ round_f(c, r);
  r = (r ^ p[14]) ^ round_f(c, l);
  l = (l ^ p[13]) ^ round_f(c, r);
  r = (r ^ p[12]) ^ round_f(c, l);
  l = (l ^ p[11]) ^ round_f(c, r);
  r = (r ^ p[10]) ^ round_f(c, l);
  l = (l ^ p[9]) ^ round_f(c, r);
  r = (r ^ p[8]) ^ round_f(c, l);
  l = (l ^ p[7]) ^ round_f(c, r);
  r = (r ^ p[6]) ^ round_f(c, l);
  l = (l ^ p[5]) ^ round_f(c, r);
  r = (r ^ p[4]) ^ round_f(c, l);
  l = (l ^ p[3]) ^ round_f(c, r);
  r = (r ^ p[2]) ^ round_f(c, l);
  l = (l ^ p[1]) ^ round_f(c, r);
  left = r ^ p[0];
  right = l;
}

// kLanes consecutive blocks at once: the same rounds as encrypt_pair/decrypt_pair, one
// round of every block before the next round of any.
template <bool kEncrypt>
[[gnu::always_inline]] inline void crypt_lanes(const BlowfishContext* c, std::uint8_t* block) {
  const auto& p = c->p_array;
  std::uint32_t l[kLanes];
  std::uint32_t r[kLanes];
#pragma GCC unroll 8
  for (std::uint32_t k = 0; k < kLanes; ++k) {
    l[k] = msxdump::load32_le(block + 8 * k) ^ p[kEncrypt ? 0 : 17];
    r[k] = msxdump::load32_le(block + 8 * k + 4);
  }
#pragma GCC unroll 8
  for (std::uint32_t i = 1; i <= 16; i += 2) {
    const std::uint32_t p_odd = p[kEncrypt ? i : 17 - i];
    const std::uint32_t p_even = p[kEncrypt ? i + 1 : 16 - i];
#pragma GCC unroll 8
    for (std::uint32_t k = 0; k < kLanes; ++k) r[k] = (r[k] ^ p_odd) ^ round_f(c, l[k]);
#pragma GCC unroll 8
    for (std::uint32_t k = 0; k < kLanes; ++k) l[k] = (l[k] ^ p_even) ^ round_f(c, r[k]);
  }
  const std::uint32_t p_last = p[kEncrypt ? 17 : 0];
#pragma GCC unroll 8
  for (std::uint32_t k = 0; k < kLanes; ++k) {
    msxdump::store32_le(block + 8 * k, r[k] ^ p_last);
    msxdump::store32_le(block + 8 * k + 4, l[k]);
  }
}

template <bool kEncrypt>
void crypt_buffer(std::uint8_t* buffer, std::uint32_t length) {
  const BlowfishContext* c = &g_cipher_context;
  // Counting blocks, not bytes, so no offset can wrap for lengths near 4 GiB.
  std::uint32_t blocks = cipher_block_count(length);
  for (; blocks >= kLanes; blocks -= kLanes, buffer += 8 * kLanes) {
    crypt_lanes<kEncrypt>(c, buffer);
  }
  for (; blocks > 0; --blocks, buffer += 8) {
    std::uint32_t left = msxdump::load32_le(buffer);
    std::uint32_t right = msxdump::load32_le(buffer + 4);
    if constexpr (kEncrypt) {
      encrypt_pair(c, left, right);
    } else {
      decrypt_pair(c, left, right);
    }
    msxdump::store32_le(buffer, left);
    msxdump::store32_le(buffer + 4, right);
  }
}

}  // namespace

std::uint32_t blowfish_round_function(const BlowfishContext& context, std::uint32_t x) {
  return round_f(&context, x);
}

void blowfish_encrypt_block(const BlowfishContext& context, std::uint32_t& left,
                            std::uint32_t& right) {
  encrypt_pair(&context, left, right);
}

void blowfish_decrypt_block(const BlowfishContext& context, std::uint32_t& left,
                            std::uint32_t& right) {
  decrypt_pair(&context, left, right);
}

void blowfish_key_schedule(BlowfishContext& context, const std::uint8_t* key,
                           std::uint32_t key_length) {
  if (key_length == 0) return;
  BlowfishContext* c = &context;
  c->s_boxes = g_blowfish_initial_s;

  std::uint32_t j = 0;
  for (std::size_t i = 0; i < c->p_array.size(); ++i) {
    std::uint32_t word = 0;
    for (int n = 0; n < 4; ++n) {
      word = (word << 8) | key[j];
      if (++j == key_length) j = 0;
    }
    c->p_array[i] = g_blowfish_initial_p[i] ^ word;
  }

  // 521 serial encryptions, each using the words replaced before it.
  std::uint32_t l = 0;
  std::uint32_t r = 0;
  for (std::size_t i = 0; i < c->p_array.size(); i += 2) {
    encrypt_pair(c, l, r);
    c->p_array[i] = l;
    c->p_array[i + 1] = r;
  }
  for (auto& box : c->s_boxes) {
    for (std::size_t i = 0; i < box.size(); i += 2) {
      encrypt_pair(c, l, r);
      box[i] = l;
      box[i + 1] = r;
    }
  }
}

void set_cipher_key8(const std::uint8_t* key) { blowfish_key_schedule(g_cipher_context, key, 8); }

void set_cipher_key(const std::uint8_t* key, std::uint32_t key_length) {
  blowfish_key_schedule(g_cipher_context, key, key_length);
}

void encipher_buffer(std::uint8_t* buffer, std::uint32_t length) {
  crypt_buffer<true>(buffer, length);
}

void decipher_buffer(std::uint8_t* buffer, std::uint32_t length) {
  crypt_buffer<false>(buffer, length);
}
