// Byte-by-byte comparison of two images, summed per 64 KiB bank.
#include "info/analysis/compare.h"

#include <algorithm>
#include <cstring>

#include "info/analysis/analysis.h"

namespace msxdump::info {

// Goes bank by bank and records only banks that differ, so an empty list means identical, as for
// two empty images. With 100 KiB against the same data grown to 128 KiB, bank 1 reports 28672
// differing bytes, the first at offset 102400.
Comparison compare_images(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  Comparison result{true, 0, {}};
  const std::size_t common = std::min(a.size(), b.size());
  const std::size_t total = std::max(a.size(), b.size());
  for (std::size_t offset = 0; offset < total; offset += kBankSize) {
    const std::size_t end = std::min<std::size_t>(offset + kBankSize, total);
    // Most banks of two good dumps match: one memcmp settles them.
    if (end <= common && std::memcmp(a.data() + offset, b.data() + offset, end - offset) == 0) continue;
    BankDifference bank{static_cast<std::uint32_t>(offset / kBankSize), static_cast<std::uint32_t>(offset), 0, {}};
    for (std::size_t at = offset; at < end; ++at) {
      // The range test comes first: past the shorter image's end one side has no byte to read.
      if (at < common && a[at] == b[at]) continue;
      ++bank.differing_bytes;
      if (bank.first_offsets.size() < kFirstOffsetsShown) bank.first_offsets.push_back(static_cast<std::uint32_t>(at));
    }
    result.differing_bytes += bank.differing_bytes;
    result.banks.push_back(std::move(bank));
  }
  result.identical = result.banks.empty();
  return result;
}

}  // namespace msxdump::info
