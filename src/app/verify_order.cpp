// The order of --verify's reads and the rule that accepts a bank (verify_order.h).
#include "app/verify_order.h"

#include <algorithm>

std::vector<std::uint8_t> first_reads_order(std::uint32_t banks) {
  std::vector<std::uint8_t> order(2 * std::size_t{banks});
  // The middle of one bank lies before it: (banks / 2 - 1) wraps to the last bank.
  const std::uint32_t middle = (banks / 2 + banks - 1) % std::max(banks, 1u);
  for (std::uint32_t i = 0; i < banks; ++i) {
    order[i] = static_cast<std::uint8_t>(i);
    order[banks + i] = static_cast<std::uint8_t>((middle + banks - i) % banks);
  }
  return order;
}

namespace {

// Where a bank's first read (pass 0) or second read (pass 1) lies in the order.
std::uint32_t position_of(std::uint32_t banks, std::uint32_t bank, std::uint32_t pass) {
  const auto order = first_reads_order(banks);
  const auto start = order.begin() + pass * banks;
  return static_cast<std::uint32_t>(std::find(start, start + banks, bank) - order.begin());
}

}  // namespace

std::optional<int> selected_before(std::uint32_t banks, std::uint32_t bank, std::uint32_t read,
                                   std::uint32_t distance) {
  if (read >= 2) {
    if (distance == 0 || distance > kPreamble) return std::nullopt;
    return further_read_preamble(banks, bank, read - 1)[kPreamble - distance];
  }
  if (distance == 0) return static_cast<int>(bank);
  const std::int64_t at = static_cast<std::int64_t>(position_of(banks, bank, read)) - distance;
  if (at >= 0) return first_reads_order(banks)[static_cast<std::size_t>(at)];
  return at == -1 ? kBegin : kBeforeBegin;
}

std::array<std::uint8_t, kPreamble> further_read_preamble(std::uint32_t banks, std::uint32_t bank, std::uint32_t n) {
  // Built from the first further read on, each preamble held against the first two reads
  // and every preamble before it. At each distance, from the farthest in, the first bank
  // in steps of 7 from the bank (so that neighbours, which a stuck address line or a
  // mirror may confuse, come late) that no earlier read had at that distance and that
  // this preamble does not hold yet.
  std::array<std::uint8_t, kPreamble> preamble{};
  std::vector<std::array<std::uint8_t, kPreamble>> earlier(banks);
  for (std::uint32_t k = 1; k <= n; ++k) {
    for (std::uint32_t distance = kPreamble; distance >= 1; --distance) {
      const auto slot = preamble.begin() + (kPreamble - distance);
      for (std::uint32_t step = 1; step < banks; ++step) {
        const auto candidate = static_cast<std::uint8_t>((bank + step * 7) % banks);
        bool used = std::find(preamble.begin(), slot, candidate) != slot ||
                    selected_before(banks, bank, 0, distance) == candidate ||
                    selected_before(banks, bank, 1, distance) == candidate;
        for (std::uint32_t before = 1; before < k && !used; ++before) {
          used = earlier[before][kPreamble - distance] == candidate;
        }
        if (!used) {
          *slot = candidate;
          break;
        }
      }
    }
    if (k < banks) earlier[k] = preamble;
  }
  return preamble;
}

std::optional<std::size_t> accepted_read(std::span<const std::size_t> same_as, bool changed) {
  if (same_as.size() < 2) return std::nullopt;
  const std::size_t latest = same_as.back();
  const auto agreeing = static_cast<std::size_t>(std::count(same_as.begin(), same_as.end(), latest));
  if (!changed) return agreeing >= 2 ? std::optional(same_as.size() - 1) : std::nullopt;
  const bool seen_first = same_as[0] == latest || same_as[1] == latest;
  return agreeing >= kSettledReads && seen_first ? std::optional(same_as.size() - 1) : std::nullopt;
}
