// CRC-32 from our own library, SHA-1 from the hash library that msxdump-info uses.
#include "app/image_digest.h"

#include "crypto/crc32.h"
#include "device/dump_commands.h"
#include "info/sha1.h"

ImageDigest digest_image() {
  ImageDigest digest;
  digest.crc32 = crc32_compute(g_dump_image, kImageSize);
  msxdump::info::Sha1Digest sha1{};
  if (msxdump::info::sha1_compute(g_dump_image, kImageSize, sha1)) digest.sha1 = msxdump::info::sha1_to_hex(sha1);
  return digest;
}
