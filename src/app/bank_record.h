// What the dump learnt of each bank: how often it was read, whether it can be trusted,
// where its reads differed and which of its data lines never changed. The console
// lines of --verify and the --report file are both written from these records.
#pragma once

#include <array>
#include <cstdint>

#include "app/dump_commands.h"
#include "check/data_lines.h"
#include "check/differences.h"

enum class BankResult {
  not_read,  // its selecting command could not be written, or no read came back whole
  read,      // read once (no --verify): nothing known either way
  verified,  // two reads agreed byte for byte
  unstable,  // no two of its reads agreed
};

struct BankRecord {
  std::uint32_t reads = 0;    // reads of DUMP.ROM made for it, whole or not
  BankResult result = BankResult::not_read;
  msxdump::Differences differences;  // among its reads, when they did not all agree
  msxdump::StuckLines stuck;  // of the accepted bytes (verified banks only)
};

using BankRecords = std::array<BankRecord, kBankCount>;

// A bank that the dump cannot vouch for: not read, unstable, or with a stuck data line.
inline bool bank_failed(const BankRecord& record) {
  return record.result == BankResult::not_read || record.result == BankResult::unstable ||
         record.stuck.any();
}
