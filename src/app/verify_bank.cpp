// Reading one bank until two reads agree.
#include "app/verify_bank.h"

#include <cstring>
#include <span>
#include <vector>

#include "app/dump_commands.h"

namespace {

constexpr std::uint32_t kMostReads = 2 + kFurtherReads;

// Every read but the first, which goes straight into the image. Aligned as the image is,
// so that each read goes past the cache straight into place; untouched, and so costing
// no memory, in runs without --verify.
alignas(4096) std::uint8_t g_spare_reads[kMostReads - 1][kBankSize];

bool read_whole(std::uint8_t* dest) { return read_dump_block(0, dest, kBankSize) == kBankSize; }

bool selected(std::uint32_t bank) { return send_write_byte(kBankSelectAddress, bank) == 512; }

}  // namespace

bool verify_bank(std::uint32_t bank, BankRecord& record) {
  std::uint8_t* const image = g_dump_image + bank * kBankSize;
  std::vector<std::uint8_t*> reads;
  const auto fail = [&] {
    record.result = BankResult::not_read;
    return false;
  };

  // The first read is made even when the selection failed, as a plain dump does, so
  // that the image shows what the device served.
  const bool first_selected = selected(bank);
  ++record.reads;
  if (!read_whole(image) || !first_selected) return fail();
  reads.push_back(image);

  const std::uint8_t* agreed = nullptr;
  for (std::uint32_t n = 1; n < kMostReads && agreed == nullptr; ++n) {
    // The second read follows the first under the same selection; each further one
    // selects the bank again, in case the selection itself was what went wrong.
    if (n >= 2 && !selected(bank)) return fail();
    std::uint8_t* const next = g_spare_reads[n - 1];
    ++record.reads;
    if (!read_whole(next)) return fail();
    for (const std::uint8_t* earlier : reads) {
      if (std::memcmp(earlier, next, kBankSize) == 0) {
        agreed = next;
        break;
      }
    }
    reads.push_back(next);
  }

  if (reads.size() > 2 || agreed == nullptr) {
    std::vector<std::span<const std::uint8_t>> others;
    for (std::size_t i = 1; i < reads.size(); ++i) others.emplace_back(reads[i], kBankSize);
    record.differences = msxdump::find_differences(std::span<const std::uint8_t>(image, kBankSize), others);
  }
  if (agreed == nullptr) {
    record.result = BankResult::unstable;
    return false;
  }
  std::memcpy(image, agreed, kBankSize);  // a later read; the first may be the one spoiled
  record.result = BankResult::verified;
  record.stuck = msxdump::find_stuck_lines(std::span<const std::uint8_t>(image, kBankSize));
  return !record.stuck.any();
}
