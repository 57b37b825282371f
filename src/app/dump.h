// The dump stage: reading the cartridge into the image bank by bank, and, with --verify,
// reading each bank until two reads agree byte for byte, within a bound, each read
// under a selection of its own.
#pragma once

#include <cstdint>
#include <span>

#include "app/bank_record.h"

// Further reads after the first two, each after selecting another bank and then the bank
// again. A flaky contact that spoils one read in two still gives two clean reads out of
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
// the separate selections of its reads (verify_bank) still keep it out of the image.
inline constexpr std::uint32_t kWholesaleBytes = 0x10000 * 3 / 8;

// After a wholesale change a bank is accepted only when its latest read and this many
// less one earlier reads agree: two that agree could both follow the change (a reset
// reads 0xFF every time), and a third shows that the state holds. The latest read must
// be among them, so that what is accepted is the state the bank is in now.
inline constexpr std::uint32_t kSettledReads = 3;

bool differ_wholesale(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

inline constexpr std::uint32_t kMostReads = 2 + kFurtherReads;

// Every read of a bank but the first, which goes straight into the image. Aligned as
// the image is, so that each read goes past the cache straight into place.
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

// The first read of a bank, straight into its place in g_dump_image after selecting it.
// The read is made even when the selection failed, as a plain dump does, so that the
// image shows what the device served. Returns whether both succeeded.
bool take_first_read(std::uint32_t bank, BankRecord& record, CommandTally& commands);

// Completes a bank whose first read is in the image (first_whole: take_first_read's
// answer): selects it again and reads it into a spare buffer, first selecting another
// bank unless one was selected after the first read (other_selected). When the reads differ, selects another bank, then the bank, and reads
// again, up to kFurtherReads times, and accepts the bank as soon as two reads agree, or,
// once two reads differed wholesale, as soon as kSettledReads reads agree, the latest
// among them. The image
// then holds the accepted bytes; a bank never accepted is unstable or unsettled and the
// image holds its first read. Accepted bytes of one byte value that an earlier read of
// the bank held data in make the bank went_blank. Returns whether the bank is accepted
// (its data lines are judged later, over the whole image).
// The further reads go to `spare`.
bool verify_bank(std::uint32_t bank, bool first_whole, bool other_selected, BankRecord& record,
                 CommandTally& commands, SpareReads& spare);

// Reading the cartridge into the image, bank by bank, with the progress count:

// Selects and reads every bank into g_dump_image, printing the count after each. A bank
// fails when its selecting command could not be written or it was not read whole, and
// every bank after a failed one fails too (untrusted, see docs/reliability.md); with
// verify also when its reads never agree or settle, or turn blank (verify_bank). When
// the begin command could not be written (began false), no bank can be trusted. With
// verify, the first read of each next bank comes between the two reads of a bank, so
// that each read has a selection of its own at no extra command. Every command is
// counted in `commands`; verify's further reads go to `spare`.
void read_all_banks(bool began, bool verify, BankRecords& records, CommandTally& commands,
                    SpareReads& spare);

// One bank, once: selected, then read into its place in g_dump_image.
bool read_bank(std::uint32_t bank, BankRecord& record, CommandTally& commands);

// The banks that count as failed (bank_failed), once the image has been judged.
int count_failed_banks(const BankRecords& records);
