// CRC-32 from our own library, SHA-1 from the hash library that both programs use.
#include "app/image_digest.h"

#include "crypto/crc32.h"
#include "crypto/sha1.h"
#include "device/dump_commands.h"

ImageDigest digest_image() {
  ImageDigest digest;
  digest.crc32 = crc32_compute(g_dump_image, kImageSize);
  msxdump::Sha1Digest sha1{};
  if (msxdump::sha1_compute(g_dump_image, kImageSize, sha1)) digest.sha1 = msxdump::sha1_to_hex(sha1);
  return digest;
}
