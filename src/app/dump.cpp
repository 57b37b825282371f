// The bank loop of the dump run, and the reading of one bank until its reads agree.
#include "app/dump.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "app/console_io.h"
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

bool take_first_read(std::uint32_t bank, BankRecord& record, CommandTally& commands) {
  const bool was_selected = select_bank(bank, commands);
  return read_into(g_dump_image + bank * kBankSize, record) && was_selected;
}

bool verify_bank(std::uint32_t bank, bool first_whole, bool other_selected, BankRecord& record,
                 CommandTally& commands, SpareReads& spare) {
  std::uint8_t* const image = g_dump_image + bank * kBankSize;
  const auto fail = [&] {
    record.result = BankResult::not_read;
    return false;
  };
  if (!first_whole) return fail();

  std::vector<const std::uint8_t*> reads{image};
  bool changed = false;
  const std::uint8_t* agreed = nullptr;
  for (std::uint32_t n = 1; n < kMostReads && agreed == nullptr; ++n) {
    // The second read follows another bank's first read; each further one selects
    // another bank first. So no read shares a selection with another read of the bank,
    // and a selection that went astray, or one that the device missed, cannot give two
    // agreeing reads of the wrong bank.
    if ((n >= 2 || !other_selected) && !select_bank(bank ^ 1, commands)) return fail();
    if (!select_bank(bank, commands)) return fail();
    std::uint8_t* const next = spare.read[n - 1];
    if (!read_into(next, record)) return fail();
    std::uint32_t matching = 1;  // reads that agree with this one, itself included
    for (const std::uint8_t* earlier : reads) {
      if (same(earlier, next)) {
        ++matching;
      } else if (!changed) {
        changed = differ_wholesale(bank_span(earlier), bank_span(next));
      }
    }
    reads.push_back(next);
    if (matching >= (changed ? kSettledReads : 2)) agreed = next;
  }

  if (reads.size() > 2 || agreed == nullptr) {
    std::vector<std::span<const std::uint8_t>> others;
    for (std::size_t i = 1; i < reads.size(); ++i) others.push_back(bank_span(reads[i]));
    record.differences = msxdump::find_differences(bank_span(image), others);
  }
  if (agreed == nullptr) {
    record.result = changed ? BankResult::unsettled : BankResult::unstable;
    return false;
  }
  const bool held_data = std::any_of(reads.begin(), reads.end(), [](const std::uint8_t* read) {
    return !one_value(bank_span(read));
  });
  std::memcpy(image, agreed, kBankSize);  // a later read; the first may be the one spoiled
  if (changed && one_value(bank_span(image)) && held_data) {
    record.result = BankResult::went_blank;
    return false;
  }
  record.result = BankResult::verified;
  return true;
}

// The bank is read even when its selecting command failed, so that the image shows what
// the device served (the open bus of an unpowered slot, say).
bool read_bank(std::uint32_t bank, BankRecord& record, CommandTally& commands) {
  const bool selected = select_bank(bank, commands);
  ++record.reads;
  const std::uint32_t count = read_dump_block(0, g_dump_image + bank * kBankSize, kBankSize);
  record.bytes += count;
  record.result = selected && count == kBankSize ? BankResult::read : BankResult::not_read;
  return record.result == BankResult::read;
}

void read_all_banks(bool began, bool verify, BankRecords& records, CommandTally& commands,
                    SpareReads& spare) {
  // After one failure no later bank is trusted: a device that dropped out and came back
  // has forgotten the begin command, and its open bus then reads like data.
  bool trusted = began;
  bool next_whole = verify && take_first_read(0, records[0], commands);
  for (std::uint32_t bank = 0; bank < kBankCount; ++bank) {
    BankRecord& record = records[bank];
    if (verify) {
      const bool first_whole = next_whole;
      // Between the last bank's two reads comes the selection for the second read of the
      // bank before it (had that failed, the last bank is untrusted anyway). A bank whose
      // next one could not be selected selects another bank of its own.
      const bool has_next = bank + 1 < kBankCount;
      if (has_next) next_whole = take_first_read(bank + 1, records[bank + 1], commands);
      verify_bank(bank, first_whole, !has_next || next_whole, record, commands, spare);
    } else {
      read_bank(bank, record, commands);
    }
    // An unstable bank or a stuck line is the cartridge's fault, not the device's: the
    // banks after it are still trusted.
    if (!trusted && record.result != BankResult::not_read) record.result = BankResult::untrusted;
    trusted = trusted && record.result != BankResult::not_read;
    say("%d/32 dumped\r", static_cast<int>(bank + 1));
  }
  say("\n");
}

int count_failed_banks(const BankRecords& records) {
  int failed = 0;
  for (const BankRecord& record : records) failed += bank_failed(record) ? 1 : 0;
  return failed;
}
