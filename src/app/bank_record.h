// What the dump learnt of each bank: how often it was read, whether it can be trusted,
// where its reads differed and which of its data lines never changed. The console
// lines of --verify and the --report file are both written from these records.
#pragma once

#include <cstdint>
#include <span>

#include "check/data_lines.h"
#include "check/differences.h"
#include "device/dump_commands.h"

enum class BankResult {
  not_read,  // its selecting command could not be written, or no read came back whole
  read,      // read once (no --verify): nothing known either way
  verified,  // two reads agreed byte for byte
  unstable,  // no two of its reads agreed
  unsettled, // a read differed wholesale from another (another bank answered, or the
             // cartridge let go of the bus), and the reads did not settle after it
  went_blank,  // its reads turned from data to one byte value, 0xFF or 0x00, and stayed
               // there: the cartridge stopped answering
  untrusted, // read after an earlier bank failed: a device that dropped out and came back
             // has forgotten the begin command, and its open bus reads like data
  read_once, // --verify: its first read came back, a later one did not: nothing vouches
             // for it, though the image holds that first read
};

struct BankRecord {
  std::uint32_t reads = 0;    // reads of DUMP.ROM made for it, whole or not
  std::uint64_t bytes = 0;    // what those reads delivered
  BankResult result = BankResult::not_read;
  msxdump::Differences differences;  // among its reads, when they did not all agree
  msxdump::StuckLines stuck;  // judged over every accepted bank of the image (--verify only)
  // --verify only: it lies where the image shows a cartridge that had stopped answering,
  // or in an image of one byte value throughout (image_sense.h).
  bool silent = false;
  bool retried = false;  // --verify: read again after a failure and a fresh begin command
};

// The dump's extent: the image, bank i at i * kBankSize, and one record per bank. main
// makes it once, over the device's image, and hands it down; every stage takes the bank
// count from the records (bank_count), so that no stage assumes the device's count.
struct DumpImage {
  std::span<std::uint8_t> bytes;  // bank_count() * kBankSize
  std::span<BankRecord> records;

  std::uint32_t bank_count() const { return static_cast<std::uint32_t>(records.size()); }
  std::uint8_t* bank(std::uint32_t index) const { return bytes.data() + std::size_t{index} * kBankSize; }
};

// A bank that the dump cannot vouch for: not read, untrusted, unstable, unsettled, gone
// blank, silent, or with a stuck data line.
inline bool bank_failed(const BankRecord& record) {
  return (record.result != BankResult::read && record.result != BankResult::verified) ||
         record.stuck.any() || record.silent;
}

// A bank of which nothing trustworthy was read (an unstable bank, one read once or one
// with a stuck line was read, only not vouched for).
inline bool bank_unread(const BankRecord& record) {
  return record.result == BankResult::not_read || record.result == BankResult::untrusted;
}
