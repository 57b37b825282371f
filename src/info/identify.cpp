// Window hashing and look-up.
#include "info/identify.h"

#include <algorithm>

#include "info/window_hashes.h"

namespace msxdump::info {

std::vector<Window> candidate_windows(std::uint32_t size) {
  std::vector<Window> windows;
  // The size is tested first because the subtraction is unsigned and would wrap for an image under
  // 8 KiB, which gets no windows. An image of 20 KiB gives three: 8 and 16 KiB at offset 0, and 8
  // KiB at offset 8 KiB; its last 4 KiB lie in none.
  for (std::uint32_t offset = 0; size >= kSmallestWindow && offset <= size - kSmallestWindow;
       offset += kSmallestWindow) {
    for (std::uint32_t window = kSmallestWindow; window <= kLargestWindow && window <= size - offset;
         window *= 2) {
      windows.push_back({offset, window, {}});
    }
  }
  return windows;
}

bool hash_windows(std::span<const std::uint8_t> image, std::vector<Window>& windows) {
  windows = candidate_windows(static_cast<std::uint32_t>(image.size()));
  return hash_window_list(image, windows);
}

std::vector<Match> identify(const std::vector<Window>& windows, const SoftwareDatabase& database) {
  std::vector<Match> matches;
  for (const auto& window : windows) {
    for (const RomEntry* rom : find_roms(database, window.hash)) {
      auto known = std::find_if(matches.begin(), matches.end(), [&](const Match& m) {
        return m.rom == rom && m.size == window.size;
      });
      if (known == matches.end()) {
        matches.push_back({rom, window.size, {window.offset}});
      } else {
        // Windows come by ascending offset, so appending keeps the offsets sorted and the first
        // one the lowest, which the sort below relies on.
        known->offsets.push_back(window.offset);
      }
    }
  }
  // Entries that share a hash tie on both size and offset; the stable sort leaves them in the
  // order find_roms gave them.
  std::stable_sort(matches.begin(), matches.end(), [](const Match& a, const Match& b) {
    return a.size != b.size ? a.size > b.size : a.offsets.front() < b.offsets.front();
  });
  return matches;
}

}  // namespace msxdump::info
