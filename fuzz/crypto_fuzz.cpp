// The buffer cipher and the CRC-32 fast paths against their plain references.
// Input: key length, key bytes, a split point, then the data.
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/byte_order.h"
#include "crypto/blowfish.h"
#include "crypto/crc32.h"
#include "crypto/crc32_internal.h"
#include "fuzz_input.h"

namespace {

// Block by block, halves little-endian, through the published block function.
void reference_encipher(std::uint8_t* buffer, std::uint32_t length) {
  for (std::uint32_t at = 0; at < length; at += 8) {
    std::uint32_t left = msxdump::load32_le(buffer + at);
    std::uint32_t right = msxdump::load32_le(buffer + at + 4);
    blowfish_encrypt_block(g_cipher_context, left, right);
    msxdump::store32_le(buffer + at, left);
    msxdump::store32_le(buffer + at + 4, right);
  }
}

void check_crc(const std::uint8_t* data, std::uint32_t length, std::uint32_t split) {
  const std::uint32_t want = crc32_accumulate_reference(0, data, length);
  if (crc32_accumulate_table(0, data, length) != want) fuzz_fail("table CRC-32");
  if (crc32_clmul_supported() && crc32_accumulate_clmul(0, data, length) != want) {
    fuzz_fail("carry-less CRC-32");
  }
  if (crc32_compute(data, length) != want) fuzz_fail("crc32_compute");
  // Fed in two pieces, the stream gives the same checksum.
  const std::uint32_t first = crc32_accumulate(0, data, split);
  if (crc32_accumulate(first, data + split, length - split) != want) fuzz_fail("CRC-32 in pieces");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  std::uint8_t key[80];
  const std::uint32_t key_length = in.u8() % sizeof key;
  in.bytes(key, key_length);
  const std::uint16_t split_seed = in.u16();
  std::size_t count = 0;
  const std::uint8_t* rest = in.rest(count);
  const auto length = static_cast<std::uint32_t>(count);

  check_crc(rest, length, length == 0 ? 0 : split_seed % (length + 1));

  if (key_length != 0) set_cipher_key(key, key_length);
  // The buffer holds the length rounded up to whole blocks, and not a byte more.
  const std::uint32_t rounded = (length + 7) & ~7u;
  std::vector<std::uint8_t> plain(rest, rest + length);
  plain.resize(rounded, 0xA5);
  std::vector<std::uint8_t> fast = plain;
  std::vector<std::uint8_t> slow = plain;
  encipher_buffer(fast.data(), length);
  reference_encipher(slow.data(), rounded);
  if (fast != slow) fuzz_fail("encipher_buffer differs from the block reference");
  decipher_buffer(fast.data(), length);
  if (fast != plain) fuzz_fail("decipher_buffer does not undo encipher_buffer");
  return 0;
}
