// Finding known ROMs inside an image: every window whose size is a power of two from
// 8 KiB to 2 MiB and whose start is a multiple of 8 KiB is hashed and looked up.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "info/database.h"
#include "info/sha1.h"

namespace msxdump::info {

constexpr std::uint32_t kSmallestWindow = 8 * 1024;
constexpr std::uint32_t kLargestWindow = 2 * 1024 * 1024;

struct Window {
  std::uint32_t offset;
  std::uint32_t size;
  Sha1Digest hash;
};

// Every candidate window that fits inside an image of this size, by offset then size,
// its hash not yet set.
std::vector<Window> candidate_windows(std::uint32_t image_size);

// The SHA-1 of every candidate window (window_hashes.h). False when the hash library fails.
bool hash_windows(std::span<const std::uint8_t> image, std::vector<Window>& windows);

// One known ROM and every place in the image where it was found.
struct Match {
  const RomEntry* rom;
  std::uint32_t size;
  std::vector<std::uint32_t> offsets;  // ascending
};

// The windows found in the database, one Match per entry and size; the largest ROMs
// first, then by first offset.
std::vector<Match> identify(const std::vector<Window>& windows, const SoftwareDatabase& database);

}  // namespace msxdump::info
