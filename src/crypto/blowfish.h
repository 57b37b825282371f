// Blowfish block cipher (16 rounds, 64-bit blocks as two 32-bit halves) and the buffer
// operations that run it block by block, without chaining, under one global key.
// Keys of 1 to 56 bytes give the published Blowfish subkeys; longer keys follow the same
// cycling rule, of which only the first 72 bytes count.
#pragma once

#include <array>
#include <cstdint>

struct BlowfishContext {
  std::array<std::uint32_t, 18> p_array;                 // subkeys P[0] to P[17]
  std::array<std::array<std::uint32_t, 256>, 4> s_boxes;  // S[0] to S[3]
};

// The hexadecimal digits of pi's fractional part: 18 words for P, then 1024 for S.
extern const std::array<std::uint32_t, 18> g_blowfish_initial_p;
extern const std::array<std::array<std::uint32_t, 256>, 4> g_blowfish_initial_s;

// The key used by the buffer operations. All zero until the first key setup.
extern BlowfishContext g_cipher_context;

// F(x) = ((S[0][x >> 24] + S[1][x >> 16 & 0xFF]) ^ S[2][x >> 8 & 0xFF]) + S[3][x & 0xFF]
std::uint32_t blowfish_round_function(const BlowfishContext& context, std::uint32_t x);

// One block, halves as published vectors write them when read big-endian.
void blowfish_encrypt_block(const BlowfishContext& context, std::uint32_t& left,
                            std::uint32_t& right);
void blowfish_decrypt_block(const BlowfishContext& context, std::uint32_t& left,
                            std::uint32_t& right);

// Rebuilds the context whole from key_length key bytes, cycled to 72. A key length of 0
// leaves the context as it was: there is no key byte to build subkeys from.
void blowfish_key_schedule(BlowfishContext& context, const std::uint8_t* key,
                           std::uint32_t key_length);

// Key setup of g_cipher_context: from exactly 8 key bytes, or from key_length bytes.
void set_cipher_key8(const std::uint8_t* key);
void set_cipher_key(const std::uint8_t* key, std::uint32_t key_length);

// Enciphers or deciphers the buffer in place under g_cipher_context, each 8-byte block on
// its own, halves little-endian (bytes 0-3 left, 4-7 right). A length that is not a
// multiple of 8 is served by one last whole block: the buffer must hold the length rounded
// up to the next multiple of 8.
void encipher_buffer(std::uint8_t* buffer, std::uint32_t length);
void decipher_buffer(std::uint8_t* buffer, std::uint32_t length);
