// Window hashing, look-up, and cartridges put together from their chips.
#include "info/judgement/identify.h"

#include <algorithm>
#include <bit>
#include <map>
#include <set>

#include "info/analysis/window_hashes.h"
#include "info/judgement/verdict.h"

namespace msxdump::info {

namespace {

// Plain ROMs of up to 64 KiB come in any number of 8 KiB blocks, and openMSX's database,
// which gives no sizes, lists some of 24, 40 and 48 KiB.
constexpr std::uint32_t kLargestPlainRom = 64 * 1024;

std::vector<std::uint32_t> powers_of_two() {
  std::vector<std::uint32_t> sizes;
  for (std::uint32_t size = kSmallestWindow; size <= kLargestWindow; size *= 2) sizes.push_back(size);
  return sizes;
}

const Window* find_window(const std::vector<Window>& windows, std::uint32_t offset, std::uint32_t size) {
  const auto at = std::lower_bound(windows.begin(), windows.end(), std::pair{offset, size},
                                   [](const Window& w, const std::pair<std::uint32_t, std::uint32_t>& key) {
                                     return std::pair{w.offset, w.size} < key;
                                   });
  return at != windows.end() && at->offset == offset && at->size == size ? &*at : nullptr;
}

// The data area of a cartridge found at base, as its list lays it out, size bytes of it.
// Chips come from the image, where they were found; a reload copies the chip before it.
std::vector<std::uint8_t> data_area(std::span<const std::uint8_t> image, const CartridgeLayout& layout,
                                    std::uint32_t base, std::uint32_t size) {
  std::vector<std::uint8_t> area(size, layout.fill);
  const CartridgeLayout::Piece* chip = nullptr;
  for (const auto& piece : layout.pieces) {
    if (!piece.reload) chip = &piece;
    if (chip == nullptr || piece.offset >= size) continue;
    const std::uint64_t from = std::uint64_t{base} + chip->offset;
    const std::uint32_t length = std::min({piece.size, chip->size, size - piece.offset});
    if (from + length > image.size()) continue;  // not so for a chip that was found
    std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(from), length, area.begin() + piece.offset);
  }
  return area;
}

// The end of the last chip that is not a reload: the cartridge without the copies that
// follow its chips (R-Type's second chip, loaded again above it).
std::uint32_t chips_end(const CartridgeLayout& layout) {
  std::uint32_t end = 0;
  for (const auto& piece : layout.pieces) {
    if (!piece.reload) end = std::max(end, piece.offset + piece.size);
  }
  return std::min(end, layout.area_size);
}

// Where every chip of a layout sits as the layout says: the bases at which the window of
// each chip has the chip's hash.
std::vector<std::uint32_t> cartridge_bases(const CartridgeLayout& layout, const std::vector<Window>& windows,
                                           const std::vector<Match>& matches) {
  std::set<std::uint32_t> candidates;
  for (const auto& match : matches) {
    if (match.rom->layout.get() != &layout || !match.chips.empty()) continue;
    for (const auto& piece : layout.pieces) {
      if (piece.reload || piece.hash != match.rom->hash || piece.size != match.size) continue;
      for (const std::uint32_t offset : match.offsets) {
        if (offset >= piece.offset) candidates.insert(offset - piece.offset);
      }
    }
  }
  std::vector<std::uint32_t> bases;
  for (const std::uint32_t base : candidates) {
    const bool whole = std::all_of(layout.pieces.begin(), layout.pieces.end(), [&](const auto& piece) {
      if (piece.reload) return true;  // a copy: put in place from its chip, as MAME does
      const Window* window = find_window(windows, base + piece.offset, piece.size);
      return window != nullptr && window->hash == piece.hash;
    });
    if (whole) bases.push_back(base);
  }
  return bases;
}

// Each cartridge found whole becomes one match in place of its chips' matches at those
// places, followed by the entries that know its data area as one file.
void put_cartridges_together(std::span<const std::uint8_t> image, const std::vector<Window>& windows,
                             const SoftwareDatabase& database, std::vector<Match>& matches) {
  std::set<const CartridgeLayout*> layouts;
  for (const auto& match : matches) {
    if (match.rom->layout) layouts.insert(match.rom->layout.get());
  }
  std::vector<Match> found;
  for (const CartridgeLayout* layout : layouts) {
    const std::vector<std::uint32_t> bases = cartridge_bases(*layout, windows, matches);
    if (bases.empty()) continue;
    Match cartridge{nullptr, layout->area_size, bases, {}, {}};
    Grade worst = Grade::good;
    for (const auto& piece : layout->pieces) {
      if (piece.reload) {
        if (!cartridge.chips.empty()) cartridge.chips.back().reloads.push_back(piece.offset);
        continue;
      }
      for (const RomEntry* rom : find_roms(database, piece.hash)) {
        if (rom->layout.get() != layout) continue;
        cartridge.chips.push_back({rom, piece.offset, piece.size, {}});
        const Grade grade = grade_entry(*rom).grade;
        if (cartridge.rom == nullptr || grade > worst) cartridge.rom = rom;
        worst = std::max(worst, grade);
        break;
      }
    }
    // The chips' matches at these places, and at their reloaded copies, are the cartridge's now.
    for (auto& match : matches) {
      if (match.rom->layout.get() != layout) continue;
      std::erase_if(match.offsets, [&](std::uint32_t offset) {
        return std::any_of(bases.begin(), bases.end(), [&](std::uint32_t base) {
          return std::any_of(cartridge.chips.begin(), cartridge.chips.end(), [&](const ChipFound& chip) {
            const auto& again = chip.reloads;
            return chip.rom == match.rom &&
                   (offset == base + chip.offset || std::find(again.begin(), again.end(), offset - base) != again.end());
          });
        });
      });
    }
    // The file emulators load: the whole data area, or the chips without the copies that
    // follow them when that is the form a database knows (openMSX's R-Type is 384 KiB).
    std::vector<Match> area_entries;
    const auto look_up_area = [&](std::uint32_t size) {
      Sha1Digest hash{};
      const auto bytes = data_area(image, *layout, bases.front(), size);
      std::vector<Match> known;
      if (!sha1_compute(bytes.data(), static_cast<std::uint32_t>(bytes.size()), hash)) return known;
      for (const RomEntry* rom : find_roms(database, hash)) {
        if (rom->layout.get() != layout) known.push_back({rom, size, bases, hash, {}});
      }
      cartridge.size = size;
      cartridge.hash = hash;
      return known;
    };
    area_entries = look_up_area(layout->area_size);
    const std::uint32_t trimmed = chips_end(*layout);
    if (area_entries.empty() && trimmed != 0 && trimmed < layout->area_size) {
      const std::uint32_t whole_size = cartridge.size;
      const Sha1Digest whole_hash = cartridge.hash;
      area_entries = look_up_area(trimmed);
      if (area_entries.empty()) {
        cartridge.size = whole_size;
        cartridge.hash = whole_hash;
      }
    }
    // A window of the image may be the same file (two chips side by side): its matches are
    // the cartridge's entries now, not a ROM of their own.
    std::erase_if(matches, [&](const Match& match) { return match.hash == cartridge.hash && match.size == cartridge.size; });
    found.push_back(std::move(cartridge));
    for (auto& entry : area_entries) found.push_back(std::move(entry));
  }
  std::erase_if(matches, [](const Match& match) { return match.offsets.empty(); });
  // Consecutive in the list, a cartridge's entries stay so through the stable sort below.
  matches.insert(matches.end(), found.begin(), found.end());
}

// The best grade that any entry of the matches with this hash and size gives.
Grade best_grade(const std::vector<Match>& matches, const Match& of) {
  Grade best = Grade::bad;
  for (const auto& match : matches) {
    if (match.hash == of.hash && match.size == of.size) best = std::min(best, grade_entry(*match.rom).grade);
  }
  return best;
}

bool usable(Grade grade) { return grade == Grade::good || grade == Grade::alternative; }

}  // namespace

std::vector<std::uint32_t> window_sizes(const SoftwareDatabase& database) {
  std::set<std::uint32_t> sizes;
  for (const std::uint32_t size : powers_of_two()) sizes.insert(size);
  for (std::uint32_t size = kSmallestWindow; size <= kLargestPlainRom; size += kSmallestWindow) sizes.insert(size);
  for (const auto& rom : database.roms) {
    if (rom.size >= kSmallestWindow && rom.size <= kLargestWindow) sizes.insert(rom.size);
  }
  return {sizes.begin(), sizes.end()};
}

std::vector<Window> candidate_windows(std::uint32_t size, const std::vector<std::uint32_t>& sizes_given) {
  std::vector<Window> windows;
  const std::vector<std::uint32_t> sizes = sizes_given.empty() ? powers_of_two() : sizes_given;
  for (std::uint32_t offset = 0; offset == 0 || (offset < size && size - offset >= sizes.front());
       offset += kSmallestWindow) {
    bool whole_listed = false;
    for (const std::uint32_t window : sizes) {
      if (window > size - offset) break;
      windows.push_back({offset, window, {}});
      whole_listed = whole_listed || (offset == 0 && window == size);
    }
    // The whole image, whatever its size: a bare ROM file of any size is found by it.
    if (offset == 0 && !whole_listed && size != 0) windows.push_back({0, size, {}});
    if (size == 0) break;
  }
  return windows;
}

bool hash_windows(std::span<const std::uint8_t> image, std::vector<Window>& windows,
                  const std::vector<std::uint32_t>& sizes) {
  windows = candidate_windows(static_cast<std::uint32_t>(image.size()), sizes);
  return hash_window_list(image, windows);
}

std::vector<Match> identify(std::span<const std::uint8_t> image, const std::vector<Window>& windows,
                            const SoftwareDatabase& database) {
  std::vector<Match> matches;
  // One match per entry and size: an index keeps this linear in the windows.
  std::map<std::pair<const RomEntry*, std::uint32_t>, std::size_t> index;
  for (const auto& window : windows) {
    for (const RomEntry* rom : find_roms(database, window.hash)) {
      const auto [at, added] = index.try_emplace({rom, window.size}, matches.size());
      if (added) {
        matches.push_back({rom, window.size, {window.offset}, window.hash, {}});
      } else {
        matches[at->second].offsets.push_back(window.offset);
      }
    }
  }
  put_cartridges_together(image, windows, database, matches);
  std::stable_sort(matches.begin(), matches.end(), [](const Match& a, const Match& b) {
    return a.size != b.size ? a.size > b.size : a.offsets.front() < b.offsets.front();
  });
  return matches;
}

const Match* match_to_extract(const std::vector<Match>& matches) {
  if (matches.empty()) return nullptr;
  const Match* chosen = &matches.front();  // the largest
  if (!usable(best_grade(matches, *chosen))) {
    const std::uint64_t start = chosen->offsets.front();
    const std::uint64_t end = start + chosen->size;
    for (const auto& match : matches) {
      if (!usable(best_grade(matches, match))) continue;
      const bool inside = std::any_of(match.offsets.begin(), match.offsets.end(), [&](std::uint32_t offset) {
        return offset >= start && offset + std::uint64_t{match.size} <= end;
      });
      if (!inside) continue;
      chosen = &match;  // matches are largest first: the largest good one inside
      break;
    }
  }
  // Of a cartridge and the entries that know its data area, the cartridge knows the layout.
  for (const auto& match : matches) {
    if (!match.chips.empty() && match.hash == chosen->hash && match.size == chosen->size &&
        match.offsets == chosen->offsets) {
      return &match;
    }
  }
  return chosen;
}

std::vector<std::uint8_t> extracted_bytes(std::span<const std::uint8_t> image, const Match& match) {
  const std::uint32_t offset = match.offsets.front();
  if (match.chips.empty() || !match.rom->layout) {
    const auto window = image.subspan(offset, std::min<std::size_t>(match.size, image.size() - offset));
    return {window.begin(), window.end()};
  }
  return data_area(image, *match.rom->layout, offset, match.size);
}

}  // namespace msxdump::info
