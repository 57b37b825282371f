// The bank loop of the dump run.
#include "app/read_banks.h"

#include "app/console_io.h"
#include "app/dump_commands.h"
#include "app/verify_bank.h"

// The bank is read even when its selecting command failed, so that the image shows what
// the device served (the open bus of an unpowered slot, say).
bool read_bank(std::uint32_t bank, BankRecord& record) {
  const bool selected = send_write_byte(kBankSelectAddress, bank) == 512;
  ++record.reads;
  const bool read = read_dump_block(0, g_dump_image + bank * kBankSize, kBankSize) == kBankSize;
  record.result = selected && read ? BankResult::read : BankResult::not_read;
  return record.result == BankResult::read;
}

int read_all_banks(bool began, bool verify, BankRecords& records) {
  int failed = 0;
  // After one failure no later bank is trusted: a device that dropped out and came back
  // has forgotten the begin command, and its open bus then reads like data.
  bool trusted = began;
  for (std::uint32_t bank = 0; bank < kBankCount; ++bank) {
    BankRecord& record = records[bank];
    if (verify) {
      verify_bank(bank, record);
    } else {
      read_bank(bank, record);
    }
    // An unstable bank or a stuck line is the cartridge's fault, not the device's: the
    // banks after it are still trusted.
    if (!trusted && record.result != BankResult::not_read) record.result = BankResult::untrusted;
    trusted = trusted && record.result != BankResult::not_read;
    if (bank_failed(record)) ++failed;
    say("%d/32 dumped\r", static_cast<int>(bank + 1));
  }
  say("\n");
  return failed;
}
