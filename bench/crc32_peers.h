// The CRC-32 of zlib, ISA-L and libgcrypt behind one signature, ours, for the benchmarks
// that set them side by side. libgcrypt must be initialised before gcrypt_crc32 is called.
#pragma once

#include <cstdint>

std::uint32_t zlib_crc32(std::uint32_t previous, const std::uint8_t* data, std::uint32_t length);
std::uint32_t isal_crc32(std::uint32_t previous, const std::uint8_t* data, std::uint32_t length);
// libgcrypt's digest API starts from nothing each time: previous must be 0.
std::uint32_t gcrypt_crc32(std::uint32_t previous, const std::uint8_t* data, std::uint32_t length);
