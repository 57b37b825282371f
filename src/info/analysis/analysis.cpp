// Bank analysis: blanks, copies and the size of the distinct data.
#include "info/analysis/analysis.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace msxdump::info {

namespace {

// Sorts an image's banks by content, then sums them up. analyse_banks goes forward once, so a bank
// can point back at an earlier report and take over its data span. common_data_span needs only
// those reports; distinct_data_size must get the image they came from, as it reads the first bank
// again when no later one is distinct.
bool all_equal_to(std::span<const std::uint8_t> bytes, std::uint8_t value) {
  return std::all_of(bytes.begin(), bytes.end(), [value](std::uint8_t b) { return b == value; });
}

bool same_bytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size()) == 0;
}

bool is_blank(std::span<const std::uint8_t> bytes) {
  return all_equal_to(bytes, 0xFF) || all_equal_to(bytes, 0x00);
}

// True when every piece of the bank after the first is blank or repeats an earlier piece.
bool pieces_repeat(std::span<const std::uint8_t> bank, std::uint32_t piece) {
  for (std::uint32_t at = piece; at < bank.size(); at += piece) {
    const auto current = bank.subspan(at, std::min<std::size_t>(piece, bank.size() - at));
    if (is_blank(current)) continue;
    bool repeated = false;
    // Tries every earlier piece, not just the first; a short last piece is matched against as many
    // leading bytes of each.
    for (std::uint32_t earlier = 0; earlier < at && !repeated; earlier += piece) {
      repeated = same_bytes(current, bank.subspan(earlier, current.size()));
    }
    if (!repeated) return false;
  }
  return true;
}

DataSpan data_span(std::span<const std::uint8_t> bank) {
  DataSpan span;
  bool found = false;
  for (std::uint32_t at = 0; at < bank.size(); at += kDataBlockSize) {
    const auto block = bank.subspan(at, std::min<std::size_t>(kDataBlockSize, bank.size() - at));
    if (is_blank(block)) continue;
    if (!found) span.offset = at;
    found = true;
    // Measured afresh at each block with data, so blank blocks in between count: data in blocks 2
    // and 5 gives 0xA000 + 0x2000 - 0x4000 = 0x8000.
    span.length = at + static_cast<std::uint32_t>(block.size()) - span.offset;
  }
  return span;
}

bool holds_data(const BankReport& bank) {
  return bank.state == BankState::distinct || bank.state == BankState::copy;
}

}  // namespace

std::optional<DataSpan> common_data_span(const std::vector<BankReport>& banks) {
  std::optional<DataSpan> common;
  for (const auto& bank : banks) {
    if (!holds_data(bank)) continue;
    // A copy carries its original's span, so only distinct banks can disagree here.
    if (common && *common != bank.data) return std::nullopt;
    common = bank.data;
  }
  return common;
}

std::vector<BankReport> analyse_banks(std::span<const std::uint8_t> image) {
  std::vector<BankReport> banks;
  // A contact serves every bank alike: its lines are judged over the whole image.
  const StuckLines stuck = find_stuck_lines(image);
  for (std::uint32_t offset = 0; offset < image.size(); offset += kBankSize) {
    const auto length = static_cast<std::uint32_t>(std::min<std::size_t>(kBankSize, image.size() - offset));
    const auto bytes = image.subspan(offset, length);
    BankReport report{static_cast<std::uint32_t>(banks.size()), offset, length, BankState::distinct, 0, {}};
    if (all_equal_to(bytes, 0xFF)) {
      report.state = BankState::blank_ff;
    } else if (all_equal_to(bytes, 0x00)) {
      report.state = BankState::blank_00;
    } else {
      // The original stands before its copies and the first match ends the search, so copy_of
      // never names another copy.
      for (const auto& earlier : banks) {
        if (same_bytes(bytes, image.subspan(earlier.offset, earlier.length))) {
          report.state = BankState::copy;
          report.copy_of = earlier.index;
          report.data = earlier.data;
          break;
        }
      }
      if (report.state == BankState::distinct) report.data = data_span(bytes);
      report.stuck = stuck;
    }
    banks.push_back(report);
  }
  return banks;
}

std::uint32_t distinct_data_size(std::span<const std::uint8_t> image,
                                 const std::vector<BankReport>& banks) {
  const auto last = std::find_if(banks.rbegin(), banks.rend(),
                                 [](const BankReport& b) { return b.state == BankState::distinct; });
  if (last == banks.rend()) return 0;
  // Copies and blanks behind the last distinct bank add nothing: if that is a full bank 2, 0x20000
  // + 0x10000 = 0x30000 rounds up to 0x40000.
  if (last->index > 0) return std::bit_ceil(last->offset + last->length);

  // Only the first bank holds data of its own.
  const auto first = image.subspan(0, banks.front().length);
  // The smallest size that repeats wins: a 16 KiB ROM mirrored four times, its two halves
  // different, fails at 8 KiB and returns 16 KiB.
  for (std::uint32_t piece = kDataBlockSize; piece < first.size(); piece *= 2) {
    if (pieces_repeat(first, piece)) return piece;
  }
  // Without a repeat 40 KiB gives 64 KiB; 3 KiB never enters the loop and is lifted from 4 to 8
  // KiB.
  return std::max(kDataBlockSize, std::bit_ceil(static_cast<std::uint32_t>(first.size())));
}

}  // namespace msxdump::info
