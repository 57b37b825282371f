// CRC-32 from our own library, SHA-1 from the hash library that both programs use.
#include "app/image_digest.h"

#include "crypto/crc32.h"
#include "crypto/sha1.h"

ImageDigest digest_image(std::span<const std::uint8_t> image) {
  ImageDigest digest;
  // An image is a few MiB at most, within the hashes' 32-bit lengths.
  const auto length = static_cast<std::uint32_t>(image.size());
  digest.crc32 = crc32_compute(image.data(), length);
  msxdump::Sha1Digest sha1{};
  if (msxdump::sha1_compute(image.data(), length, sha1)) digest.sha1 = msxdump::sha1_to_hex(sha1);
  return digest;
}
