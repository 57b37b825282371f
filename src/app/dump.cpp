// The bank loops of the dump run: a plain run's, one read a bank, and --verify's passes, which
// read every bank until its reads agree (verify_order.h).
#include "app/dump.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <vector>

#include "app/console_io.h"
#include "app/interrupted_reads.h"
#include "device/command_sector.h"
#include "device/dump_commands.h"
#include "platform/api.h"

namespace {

bool read_into(std::uint8_t* dest, BankRecord& record) {
  ++record.reads;
  const std::uint32_t count = read_dump_block(0, dest, kBankSize);
  record.bytes += count;
  return count == kBankSize;
}

bool one_value(std::span<const std::uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [&](std::uint8_t b) { return b == bytes.front(); });
}

std::span<const std::uint8_t> bank_span(const std::uint8_t* read) { return {read, kBankSize}; }

bool same(const std::uint8_t* a, const std::uint8_t* b) { return std::memcmp(a, b, kBankSize) == 0; }

bool take_read(std::uint32_t bank, std::uint8_t* dest, BankRecord& record, CommandTally& commands) {
  const bool was_selected = select_bank(bank, commands);
  return read_into(dest, record) && was_selected;
}

// The reads of --verify, and the trust in the device that a failure breaks and a fresh
// begin command restores.
class VerifiedReads {
 public:
  VerifiedReads(bool began, const DumpImage& dump, CommandTally& commands, SpareReads& spare,
                ReadsInProgress& progress)
      : trusted_(began), dump_(dump), records_(dump.records), commands_(commands), spare_(spare),
        progress_(progress), second_(dump.bank_count()), settled_mask_(dump.bank_count()) {}

  void run() {
    const std::uint32_t banks = dump_.bank_count();
    const auto order = first_reads_order(banks);
    for (std::uint32_t i = 0; i < banks; ++i) first_read(order[i]);
    for (std::uint32_t i = banks; i < order.size(); ++i) second_read(order[i]);
    for (std::uint32_t bank = 0; bank < banks; ++bank) {
      if (!second_[bank].empty()) further_reads(bank);
    }
  }

 private:
  // One read of the bank into dest, after `before` (the preamble's selections) and the
  // bank's own selection. After any failure a fresh begin command goes first; a read that
  // fails is made once more per bank, after a fresh begin command and a line.
  bool read(std::uint32_t bank, std::span<const std::uint8_t> before, std::uint8_t* dest) {
    BankRecord& record = records_[bank];
    const auto attempt = [&] {
      if (!trusted_) trusted_ = commands_.note(send_dump_begin()) == kSectorSize;
      bool selected = true;
      for (std::uint8_t other : before) selected = select_bank(other, commands_) && selected;
      const bool whole = take_read(bank, dest, record, commands_) && selected && trusted_;
      trusted_ = whole;
      return whole;
    };
    if (attempt()) return true;
    if (record.retried) return false;
    // Only a device that takes a fresh begin command is worth a second try.
    if (commands_.note(send_dump_begin()) != kSectorSize) return false;
    trusted_ = true;
    record.retried = true;
    say("Bank %u: a command or a read failed; reading it again after a fresh begin command.\n",
        static_cast<unsigned>(bank));
    return attempt();
  }

  void settle(std::uint32_t bank, BankResult result, const std::uint8_t* accepted = nullptr) {
    records_[bank].result = result;
    settled_mask_[bank] = true;
    second_[bank].clear();
    second_[bank].shrink_to_fit();
    progress_.settle(bank, accepted);
    say_progress(++settled_, dump_.bank_count());
  }

  std::uint8_t* image(std::uint32_t bank) { return dump_.bank(bank); }

  void first_read(std::uint32_t bank) {
    if (!read(bank, {}, image(bank))) settle(bank, BankResult::not_read);
  }

  void second_read(std::uint32_t bank) {
    if (settled_mask_[bank]) return;
    std::uint8_t* const second = spare_.read[0];
    if (!read(bank, {}, second)) return settle(bank, BankResult::read_once);
    if (same(image(bank), second)) return settle(bank, BankResult::verified);
    // Kept for the further reads, after every bank's first two.
    second_[bank].assign(second, second + kBankSize);
  }

  void further_reads(std::uint32_t bank) {
    BankRecord& record = records_[bank];
    std::vector<const std::uint8_t*> reads{image(bank), second_[bank].data()};
    std::vector<std::size_t> same_as{0, 1};
    bool changed = differ_wholesale(bank_span(reads[0]), bank_span(reads[1]));
    std::optional<std::size_t> agreed;
    for (std::uint32_t n = 1; n <= kFurtherReads && !agreed; ++n) {
      std::uint8_t* const next = spare_.read[n];
      const auto preamble = further_read_preamble(dump_.bank_count(), bank, n);
      if (!read(bank, preamble, next)) break;
      std::size_t first = reads.size();
      for (std::size_t e = 0; e < reads.size(); ++e) {
        if (same(reads[e], next)) {
          first = same_as[e];
          break;
        }
        if (!changed) changed = differ_wholesale(bank_span(reads[e]), bank_span(next));
      }
      reads.push_back(next);
      same_as.push_back(first);
      agreed = accepted_read(same_as, changed);
    }
    std::vector<std::span<const std::uint8_t>> others;
    for (std::size_t i = 1; i < reads.size(); ++i) others.push_back(bank_span(reads[i]));
    record.differences = msxdump::find_differences(bank_span(reads[0]), others);
    if (!agreed) {
      return settle(bank, changed ? BankResult::unsettled : BankResult::unstable);
    }
    const std::uint8_t* const accepted = reads[*agreed];
    const bool held_data = std::any_of(reads.begin(), reads.end(), [](const std::uint8_t* r) {
      return !one_value(bank_span(r));
    });
    // A later read is accepted; the first may be the one spoiled.
    if (changed && one_value(bank_span(accepted)) && held_data) return settle(bank, BankResult::went_blank, accepted);
    settle(bank, BankResult::verified, accepted);
  }

  bool trusted_;
  const DumpImage& dump_;
  std::span<BankRecord> records_;
  CommandTally& commands_;
  SpareReads& spare_;
  ReadsInProgress& progress_;
  // The second reads that disagreed with the first, until the further reads.
  std::vector<std::vector<std::uint8_t>> second_;
  int settled_ = 0;
  std::vector<bool> settled_mask_;  // by bank
};

}  // namespace

std::uint32_t CommandTally::note(std::uint32_t written) {
  ++sent;
  if (written != kSectorSize) {
    const DWORD error = GetLastError();
    if (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT) ++refused;
  }
  return written;
}

bool select_bank(std::uint32_t bank, CommandTally& commands) {
  return commands.note(send_write_byte(kBankSelectAddress, bank)) == kSectorSize;
}

bool differ_wholesale(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  if (one_value(a) != one_value(b)) return true;
  std::uint32_t several_bits = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    several_bits += std::popcount(static_cast<unsigned>(a[i] ^ b[i])) >= 2 ? 1 : 0;
  }
  return several_bits > kWholesaleBytes;
}

// The bank is read even when its selecting command failed, so that the image shows what
// the device served (the open bus of an unpowered slot, say).
bool read_bank(std::uint32_t bank, std::uint8_t* dest, BankRecord& record, CommandTally& commands) {
  const bool selected = select_bank(bank, commands);
  ++record.reads;
  const std::uint32_t count = read_dump_block(0, dest, kBankSize);
  record.bytes += count;
  record.result = selected && count == kBankSize ? BankResult::read : BankResult::not_read;
  return record.result == BankResult::read;
}

void say_progress(int settled, std::uint32_t banks) {
  say("%d/%u dumped\r", settled, static_cast<unsigned>(banks));
}

void read_all_banks(bool began, bool verify, const DumpImage& dump, CommandTally& commands, SpareReads& spare,
                    ReadsInProgress& progress) {
  if (verify) {
    VerifiedReads(began, dump, commands, spare, progress).run();
    say("\n");
    return;
  }
  // After one failure no later bank is trusted: a device that dropped out and came back
  // has forgotten the begin command, and its open bus then reads like data.
  bool trusted = began;
  for (std::uint32_t bank = 0; bank < dump.bank_count(); ++bank) {
    BankRecord& record = dump.records[bank];
    read_bank(bank, dump.bank(bank), record, commands);
    if (!trusted && record.result != BankResult::not_read) record.result = BankResult::untrusted;
    trusted = trusted && record.result != BankResult::not_read;
    progress.settle(bank);
    say_progress(static_cast<int>(bank + 1), dump.bank_count());
  }
  say("\n");
}

int count_failed_banks(std::span<const BankRecord> records) {
  int failed = 0;
  for (const BankRecord& record : records) failed += bank_failed(record) ? 1 : 0;
  return failed;
}
