// Window hashing. Two windows are the same bytes when they are the same sequence of
// 8 KiB blocks, and blocks are told apart by their bytes (a CRC-32 to find candidates,
// then a comparison), so a window found again is known without reading it twice. The
// blocks' CRC-32s also give every window's CRC-32, joined without reading a byte.
#include "info/analysis/window_hashes.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <numeric>
#include <unordered_map>

#include "crypto/crc32.h"

namespace msxdump::info {

namespace {

constexpr std::uint32_t kBlock = 8 * 1024;

struct Blocks {
  std::vector<std::uint32_t> identity;  // for each whole 8 KiB block, the first with its bytes
  std::vector<std::uint32_t> crc32;     // and its CRC-32
  std::vector<bool> blank;              // all 0xFF or all 0x00
};

bool uniform(const std::uint8_t* bytes, std::uint32_t length) {
  return std::all_of(bytes, bytes + length, [&](std::uint8_t b) { return b == bytes[0]; }) &&
         (bytes[0] == 0xFF || bytes[0] == 0x00);
}

Blocks read_blocks(std::span<const std::uint8_t> image) {
  const auto count = static_cast<std::uint32_t>(image.size() / kBlock);
  Blocks blocks{std::vector<std::uint32_t>(count), std::vector<std::uint32_t>(count), std::vector<bool>(count)};
  std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> by_crc;
  for (std::uint32_t block = 0; block < count; ++block) {
    const std::uint8_t* bytes = image.data() + std::size_t{block} * kBlock;
    const std::uint32_t crc = crc32_compute(bytes, kBlock);
    blocks.crc32[block] = crc;
    auto& same_crc = by_crc[crc];
    blocks.identity[block] = block;
    for (std::uint32_t earlier : same_crc) {
      if (std::memcmp(bytes, image.data() + std::size_t{earlier} * kBlock, kBlock) == 0) {
        blocks.identity[block] = earlier;
        break;
      }
    }
    if (blocks.identity[block] == block) {
      same_crc.push_back(block);
      blocks.blank[block] = uniform(bytes, kBlock);
    } else {
      blocks.blank[block] = blocks.blank[blocks.identity[block]];
    }
  }
  return blocks;
}

bool whole_blocks(const Window& window) {
  return window.offset % kBlock == 0 && window.size % kBlock == 0 && window.size != 0;
}

// One SHA-1 pass per offset, kept so that a later, larger window goes on from it.
class Streams {
 public:
  Streams(std::span<const std::uint8_t> image, SearchCost& cost) : image_(image), cost_(cost) {}

  bool digest(const Window& window, Sha1Digest& out) {
    auto& [stream, fed] = streams_[window.offset];
    if (!stream) stream = std::make_unique<Sha1Stream>();
    if (!stream->valid() || fed > window.size) return false;  // windows come smallest first
    stream->update(image_.data() + window.offset + fed, window.size - fed);
    cost_.sha1_bytes += window.size - fed;
    fed = window.size;
    return stream->digest_so_far(out);
  }

 private:
  std::span<const std::uint8_t> image_;
  SearchCost& cost_;
  std::map<std::uint32_t, std::pair<std::unique_ptr<Sha1Stream>, std::uint32_t>> streams_;
};

// The smallest period, in blocks, with which the image repeats its first blocks (a
// power of two, as cartridges mirror); 0 when it repeats none short of itself.
std::uint32_t mirror_period(const Blocks& blocks) {
  const auto count = static_cast<std::uint32_t>(blocks.identity.size());
  for (std::uint32_t period = 1; period < count; period *= 2) {
    if (count % period != 0) break;
    bool repeats = true;
    for (std::uint32_t b = period; b < count && repeats; ++b) {
      repeats = blocks.identity[b] == blocks.identity[b % period];
    }
    if (repeats) return period;
  }
  return 0;
}

// The windows that would explain the whole image if a database knows them, as
// [offset, size) in bytes: the image's period, and within it the span from its first to
// its last block that is not blank, when everything else in the period is blank.
std::vector<std::pair<std::uint32_t, std::uint32_t>> explaining_candidates(const Blocks& blocks) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> candidates;
  const std::uint32_t period = mirror_period(blocks);
  if (period == 0) return candidates;
  candidates.emplace_back(0, period * kBlock);
  std::uint32_t first = period, last = 0;
  for (std::uint32_t b = 0; b < period; ++b) {
    if (blocks.blank[b]) continue;
    first = std::min(first, b);
    last = b;
  }
  if (first < period && (first != 0 || last + 1 != period)) {
    candidates.emplace_back(first * kBlock, (last + 1 - first) * kBlock);
  }
  return candidates;
}

// True when the window is whole copies of its first blocks, period of them.
bool repeats_from(const Blocks& blocks, const Window& window, std::uint32_t period) {
  if (!whole_blocks(window) || window.size % (period * kBlock) != 0) return false;
  const std::uint32_t start = window.offset / kBlock;
  for (std::uint32_t b = period; b < window.size / kBlock; ++b) {
    if (blocks.identity[start + b] != blocks.identity[start + b % period]) return false;
  }
  return true;
}

bool in_sorted(const std::vector<std::uint32_t>& values, std::uint32_t value) {
  return std::binary_search(values.begin(), values.end(), value);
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

WindowSearch window_search(const SoftwareDatabase& database, const std::vector<std::uint32_t>& sizes) {
  WindowSearch search;
  search.database = &database;
  for (const auto& rom : database.roms) {
    if (!rom.has_sha1) continue;
    if (rom.has_crc32) {
      search.crc32s.push_back(rom.crc32);
    } else if (rom.size == 0) {
      search.any_size = true;
    } else {
      search.sha1_sizes.push_back(rom.size);
    }
  }
  for (auto* values : {&search.crc32s, &search.sha1_sizes}) {
    std::sort(values->begin(), values->end());
    values->erase(std::unique(values->begin(), values->end()), values->end());
  }
  if (search.any_size) {
    // An entry of unknown size is looked for at the sizes searched whatever the
    // databases: a size that only entries with a CRC-32 give is theirs to narrow.
    const std::vector<std::uint32_t> usual = window_sizes(SoftwareDatabase{});
    for (const std::uint32_t size : sizes) {
      if (!in_sorted(usual, size) && !in_sorted(search.sha1_sizes, size)) search.crc_sizes.push_back(size);
    }
  }
  return search;
}

bool search_windows(std::span<const std::uint8_t> image, std::vector<Window>& windows, const WindowSearch& search,
                    const Sha1Digest* whole, SearchCost* cost_out) {
  SearchCost cost;
  const std::size_t count = windows.size();
  std::vector<std::size_t> order(count);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return windows[a].offset != windows[b].offset ? windows[a].offset < windows[b].offset
                                                  : windows[a].size < windows[b].size;
  });

  // Each window that repeats an earlier one (by offset) points at it; the first keeps itself.
  const Blocks blocks = read_blocks(image);
  std::vector<std::size_t> first(count);
  std::map<std::vector<std::uint32_t>, std::size_t> seen;
  for (std::size_t i : order) {
    first[i] = i;
    const Window& window = windows[i];
    if (!whole_blocks(window)) continue;
    const auto from = blocks.identity.begin() + window.offset / kBlock;
    first[i] = seen.emplace(std::vector<std::uint32_t>(from, from + window.size / kBlock), i).first->second;
  }

  // Which first windows some database could name. In an image that repeats with a
  // period, a window longer than the period is the period's bytes over and over: one
  // that starts at a multiple of it is the ROM repeated (an overdump a database may
  // list); one that starts inside it is that repeat begun in the middle, which no dump
  // of a cartridge is, and is left out.
  std::vector<bool> wanted(count, false);
  const std::uint32_t shift = crc32_shift_for(kBlock);
  const std::uint32_t period = search.by_mirrors ? mirror_period(blocks) * kBlock : 0;
  for (std::size_t i : order) {
    if (first[i] != i) continue;
    const Window& window = windows[i];
    if (period != 0 && window.size > period && window.offset % period != 0) continue;
    const bool is_whole = window.offset == 0 && window.size == image.size();
    if ((search.any_size && (is_whole || !in_sorted(search.crc_sizes, window.size))) ||
        in_sorted(search.sha1_sizes, window.size)) {
      wanted[i] = true;
      continue;
    }
    if (search.crc32s.empty()) continue;
    std::uint32_t crc = 0;
    if (whole_blocks(window)) {
      for (std::uint32_t b = window.offset / kBlock; b < (window.offset + window.size) / kBlock; ++b) {
        crc = crc32_combine_shifted(crc, blocks.crc32[b], shift);
      }
    } else {
      crc = crc32_compute(image.data() + window.offset, window.size);
    }
    wanted[i] = in_sorted(search.crc32s, crc);
  }

  std::vector<bool> hashed(count, false);
  for (std::size_t i = 0; i < count; ++i) {
    if (whole != nullptr && first[i] == i && windows[i].offset == 0 && windows[i].size == image.size()) {
      windows[i].hash = *whole;
      hashed[i] = true;
    }
  }
  Streams streams(image, cost);
  const auto hash = [&](std::size_t i) {
    if (!hashed[i] && !streams.digest(windows[i], windows[i].hash)) return false;
    hashed[i] = true;
    return true;
  };

  // A known ROM that explains the image leaves only the windows within it to search.
  if (search.database != nullptr) {
    for (const auto& [offset, size] : explaining_candidates(blocks)) {
      std::size_t k = 0;
      while (k < count && !(windows[order[k]].offset == offset && windows[order[k]].size == size)) ++k;
      if (k == count) continue;
      const std::size_t i = first[order[k]];
      // Smaller windows at this offset come first, so that the pass goes on from them.
      for (std::size_t j : order) {
        if (windows[j].offset == offset && windows[j].size < size && first[j] == j && wanted[j] && !hash(j)) {
          return false;
        }
      }
      if (!hash(i)) return false;
      if (find_roms(*search.database, windows[i].hash).empty()) continue;
      cost.explained = true;
      // A window's bytes are searched when one of their places lies within the ROM, or
      // when they are the ROM over again (an overdump that a database may list).
      std::vector<bool> within(count, false);
      for (std::size_t j = 0; j < count; ++j) {
        const Window& window = windows[j];
        if ((window.offset >= offset && window.offset + window.size <= offset + size) ||
            (window.offset == offset && repeats_from(blocks, window, size / kBlock))) {
          within[first[j]] = true;
        }
      }
      for (std::size_t j = 0; j < count; ++j) wanted[j] = wanted[j] && within[j];
      wanted[i] = true;
      break;
    }
  }

  for (std::size_t i : order) {
    if (first[i] == i && wanted[i] && !hash(i)) return false;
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
  if (cost_out != nullptr) *cost_out = cost;
  return true;
}

bool hash_window_list(std::span<const std::uint8_t> image, std::vector<Window>& windows,
                      const std::vector<std::uint32_t>* crc32s) {
  WindowSearch search;
  search.any_size = crc32s == nullptr;
  search.by_mirrors = false;
  if (crc32s != nullptr) search.crc32s = *crc32s;
  return search_windows(image, windows, search);
}

}  // namespace msxdump::info
