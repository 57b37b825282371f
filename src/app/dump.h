// The dump stage: reading the cartridge into the image bank by bank, and, with --verify,
// reading each bank until two reads agree byte for byte, within a bound, each read
// under a selection of its own.
#pragma once

#include <cstdint>
#include <span>

#include "app/bank_record.h"
#include "app/verify_order.h"

// Further reads after the first two, each after its preamble of other banks and then the
// bank again (verify_order.h). A flaky contact that spoils one read in two still gives two clean reads out of
// eight 96 times in 100; a bank that needs more is a contact to clean, not to wear out
// with reads, and at 1 MB/s eight reads take half a second, so even a cartridge where
// every bank reads badly ends in under 20 s.
inline constexpr std::uint32_t kFurtherReads = 6;

// Two reads differ wholesale, so that something other than a contact changed between
// them (another bank answered, or the cartridge let go of the bus), when one holds a
// single byte value throughout and the other does not, or when more than this many
// bytes differ in two bits or more. A contact spoils one data line at a time: a few
// flipped bits, or, for a line that opened for a whole read, one bit in about half the
// bytes; either way one bit per byte, and two lines that fail in the same read differ
// in two bits only where both their bits do, about one byte in four. Two unrelated banks
// of data differ in two bits or more in about 247 bytes of 256, still in nearly half
// when they share half their bytes (padding). Three eighths of the bank lies between.
// A bank that shares more with the one that answered instead is not told apart here;
// the separate selection histories of its reads (verify_order.h) still keep it out of
// the image.
inline constexpr std::uint32_t kWholesaleBytes = 0x10000 * 3 / 8;

bool differ_wholesale(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

inline constexpr std::uint32_t kMostReads = 2 + kFurtherReads;

// Every read of a bank but the first, which goes straight into the image. Aligned as
// the image is, so that each read goes past the cache straight into place. The second
// read of a bank that disagreed with its first waits in a buffer of its own (the
// `second` of read_all_banks) until the further reads, which go here.
struct SpareReads {
  alignas(4096) std::uint8_t read[kMostReads - 1][kBankSize];
};

// The run's command writes, and how many of them the drive refused outright (no access,
// or write-protected), as opposed to a drive that went away.
struct CommandTally {
  int sent = 0;
  int refused = 0;
  // Counts a command by what its send returned (`written`), which it passes on. Called
  // at once after the send, while the system's last error is still the send's.
  std::uint32_t note(std::uint32_t written);
  // Whether every command written so far was refused; false before the first.
  bool every_refused() const { return sent > 0 && refused == sent; }
};

// Selects the bank by its command, counted in commands; whether it was written whole.
bool select_bank(std::uint32_t bank, CommandTally& commands);

class ReadsInProgress;

// Reading the cartridge into the image, bank by bank, with the progress count:

// Selects and reads every bank of `dump` into its image, printing the count as each bank is
// settled, and telling `progress` (interrupted_reads.h) of it. A bank fails when its
// selecting command could not be written or it was not read whole. In a plain run
// every bank after a failed one fails too (untrusted, see docs/reliability.md), and
// when the begin command could not be written (began false), no bank can be trusted.
//
// With verify the reads follow first_reads_order (verify_order.h): every bank once,
// then every bank again, each read after its own selection; a bank whose two reads
// differ is read again after all of them, each further read after its preamble, until
// accepted_read accepts it or kMostReads are spent (unstable or unsettled), and a bank
// accepted with one byte value after it held data went_blank. A read or command that
// fails is made again once per bank, after a fresh begin command and a line that says
// so; a fresh begin command also goes before the next bank's reads after any failure,
// so that one failure does not give up every later bank. Every command is counted in
// `commands`; verify's further reads go to `spare`.
void read_all_banks(bool began, bool verify, const DumpImage& dump, CommandTally& commands, SpareReads& spare,
                    ReadsInProgress& progress);

// One bank, once: selected, then read into `dest`, its place in the image.
bool read_bank(std::uint32_t bank, std::uint8_t* dest, BankRecord& record, CommandTally& commands);

// The banks that count as failed (bank_failed), once the image has been judged.
int count_failed_banks(std::span<const BankRecord> records);

// "1/32 dumped", written over itself as each bank is settled.
void say_progress(int settled, std::uint32_t banks);
