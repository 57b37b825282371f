// The image's checksums, as --verify prints them and --report records them.
#pragma once

#include <cstdint>
#include <string>

struct ImageDigest {
  std::uint32_t crc32 = 0;
  std::string sha1;  // forty lower-case hex digits; empty when the hash library failed
};

// Of all of g_dump_image.
ImageDigest digest_image();
