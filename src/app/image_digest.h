// The image's checksums, as --verify prints them and --report records them.
#pragma once

#include <cstdint>
#include <span>
#include <string>

struct ImageDigest {
  std::uint32_t crc32 = 0;
  std::string sha1;  // forty lower-case hex digits; empty when the hash library failed
};

// Of the whole image.
ImageDigest digest_image(std::span<const std::uint8_t> image);
