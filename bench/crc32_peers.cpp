// The peers' CRC-32 calls, each as a caller of that library would make them.
#include "crc32_peers.h"

#include <gcrypt.h>
#include <isa-l/crc.h>
#include <zlib.h>

#include <cstdlib>

std::uint32_t zlib_crc32(std::uint32_t previous, const std::uint8_t* data, std::uint32_t length) {
  return static_cast<std::uint32_t>(crc32(previous, data, length));
}

std::uint32_t isal_crc32(std::uint32_t previous, const std::uint8_t* data, std::uint32_t length) {
  return crc32_gzip_refl(previous, data, length);
}

std::uint32_t gcrypt_crc32(std::uint32_t /*previous*/, const std::uint8_t* data,
                           std::uint32_t length) {
  // One handle, reset for each message, as opening one per call would time the allocator.
  static gcry_md_hd_t handle = [] {
    gcry_md_hd_t h = nullptr;
    if (gcry_md_open(&h, GCRY_MD_CRC32, 0) != 0) std::abort();
    return h;
  }();
  gcry_md_reset(handle);
  gcry_md_write(handle, data, length);
  const unsigned char* digest = gcry_md_read(handle, GCRY_MD_CRC32);
  return (std::uint32_t{digest[0]} << 24) | (std::uint32_t{digest[1]} << 16) |
         (std::uint32_t{digest[2]} << 8) | digest[3];
}
