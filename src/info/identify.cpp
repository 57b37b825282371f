// Window hashing and look-up.
#include "info/identify.h"

#include <algorithm>

namespace msxdump::info {

bool hash_windows(std::span<const std::uint8_t> image, std::vector<Window>& windows) {
  windows.clear();
  const auto size = static_cast<std::uint32_t>(image.size());
  for (std::uint32_t offset = 0; size >= kSmallestWindow && offset <= size - kSmallestWindow;
       offset += kSmallestWindow) {
    Sha1Stream stream;
    if (!stream.valid()) return false;
    std::uint32_t fed = 0;
    for (std::uint32_t window = kSmallestWindow; window <= kLargestWindow && window <= size - offset;
         window *= 2) {
      stream.update(image.data() + offset + fed, window - fed);
      fed = window;
      Window found{offset, window, {}};
      if (!stream.digest_so_far(found.hash)) return false;
      windows.push_back(found);
    }
  }
  return true;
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
        known->offsets.push_back(window.offset);
      }
    }
  }
  std::stable_sort(matches.begin(), matches.end(), [](const Match& a, const Match& b) {
    return a.size != b.size ? a.size > b.size : a.offsets.front() < b.offsets.front();
  });
  return matches;
}

}  // namespace msxdump::info
