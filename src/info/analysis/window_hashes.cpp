// Window hashing. Two windows are the same bytes when they are the same sequence of
// 8 KiB blocks, and blocks are told apart by their bytes (a CRC-32 to find candidates,
// then a comparison), so a window found again is known without reading it twice.
#include "info/analysis/window_hashes.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <numeric>
#include <unordered_map>

#include "crypto/crc32.h"

namespace msxdump::info {

namespace {

constexpr std::uint32_t kBlock = 8 * 1024;

// For each whole 8 KiB block, the index of the first block with the same bytes.
std::vector<std::uint32_t> block_identities(std::span<const std::uint8_t> image) {
  const auto blocks = static_cast<std::uint32_t>(image.size() / kBlock);
  std::vector<std::uint32_t> identity(blocks);
  std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> by_crc;
  for (std::uint32_t block = 0; block < blocks; ++block) {
    const std::uint8_t* bytes = image.data() + std::size_t{block} * kBlock;
    auto& same_crc = by_crc[crc32_compute(bytes, kBlock)];
    identity[block] = block;
    for (std::uint32_t earlier : same_crc) {
      if (std::memcmp(bytes, image.data() + std::size_t{earlier} * kBlock, kBlock) == 0) {
        identity[block] = earlier;
        break;
      }
    }
    if (identity[block] == block) same_crc.push_back(block);
  }
  return identity;
}

}  // namespace

bool database_crc32s(const SoftwareDatabase& database, std::vector<std::uint32_t>& crc32s) {
  crc32s.clear();
  for (const auto& rom : database.roms) {
    if (!rom.has_sha1) continue;
    if (!rom.has_crc32) return false;
    crc32s.push_back(rom.crc32);
  }
  std::sort(crc32s.begin(), crc32s.end());
  crc32s.erase(std::unique(crc32s.begin(), crc32s.end()), crc32s.end());
  return true;
}

bool hash_window_list(std::span<const std::uint8_t> image, std::vector<Window>& windows,
                      const std::vector<std::uint32_t>* crc32s) {
  const std::size_t count = windows.size();
  std::vector<std::size_t> order(count);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return windows[a].offset != windows[b].offset ? windows[a].offset < windows[b].offset
                                                  : windows[a].size < windows[b].size;
  });

  // Each window that repeats an earlier one (by offset) points at it; the first keeps itself.
  const std::vector<std::uint32_t> identity = block_identities(image);
  std::vector<std::size_t> first(count);
  std::map<std::vector<std::uint32_t>, std::size_t> seen;
  for (std::size_t i : order) {
    first[i] = i;
    const Window& window = windows[i];
    if (window.offset % kBlock != 0 || window.size % kBlock != 0 || window.size == 0) continue;
    const auto from = identity.begin() + window.offset / kBlock;
    first[i] = seen.emplace(std::vector<std::uint32_t>(from, from + window.size / kBlock), i).first->second;
  }

  // Which first windows need their SHA-1: all, or those whose CRC-32 a database lists.
  std::vector<bool> wanted(count, true);
  if (crc32s != nullptr) {
    std::uint32_t crc = 0, fed = 0, offset = 0;
    for (std::size_t i : order) {
      if (first[i] != i) continue;
      const Window& window = windows[i];
      if (window.offset != offset || fed > window.size) crc = fed = 0;
      offset = window.offset;
      crc = crc32_accumulate(crc, image.data() + offset + fed, window.size - fed);
      fed = window.size;
      wanted[i] = std::binary_search(crc32s->begin(), crc32s->end(), crc);
    }
  }

  // One pass per offset, as far as its largest window that needs a SHA-1 of its own.
  for (std::size_t at = 0; at < count;) {
    const std::uint32_t offset = windows[order[at]].offset;
    std::size_t end = at;
    while (end < count && windows[order[end]].offset == offset) ++end;
    std::uint32_t reach = 0;
    for (std::size_t k = at; k < end; ++k) {
      const std::size_t i = order[k];
      if (first[i] == i && wanted[i]) reach = std::max(reach, windows[i].size);
    }
    if (reach != 0) {
      Sha1Stream stream;
      if (!stream.valid()) return false;
      std::uint32_t fed = 0;
      for (std::size_t k = at; k < end && windows[order[k]].size <= reach; ++k) {
        Window& window = windows[order[k]];
        stream.update(image.data() + offset + fed, window.size - fed);
        fed = window.size;
        if (!stream.digest_so_far(window.hash)) return false;
      }
    }
    at = end;
  }

  std::vector<Window> kept;
  kept.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (!wanted[first[i]]) continue;
    Window window = windows[i];
    window.hash = windows[first[i]].hash;
    kept.push_back(window);
  }
  windows = std::move(kept);
  return true;
}

}  // namespace msxdump::info
