// The bank loop of the dump run.
#include "app/read_banks.h"

#include "app/console_io.h"
#include "app/verify_bank.h"
#include "device/dump_commands.h"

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
