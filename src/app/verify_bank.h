// --verify for one bank: read it until two reads agree byte for byte, within a bound.
#pragma once

#include <cstdint>

#include "app/bank_record.h"

// Further reads after the first two, each after selecting the bank again. A flaky
// contact that spoils one read in two still gives two clean reads out of eight 96 times
// in 100; a bank that needs more is a contact to clean, not to wear out with reads, and
// at 1 MB/s eight reads take half a second, so even a cartridge where every bank reads
// badly ends in under 20 s.
inline constexpr std::uint32_t kFurtherReads = 6;

// Selects the bank once and reads it twice into its place in g_dump_image and a spare
// buffer. When the reads differ, selects and reads again, up to kFurtherReads times,
// and accepts the bank as soon as any two reads agree: the image then holds those bytes.
// A bank that never gets two agreeing reads is unstable and the image holds its first
// read. The data lines of an accepted bank are checked too. Returns whether the bank
// can be trusted (bank_failed gives the same answer from the record).
bool verify_bank(std::uint32_t bank, BankRecord& record);
