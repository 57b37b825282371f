// Reading the cartridge into the image, bank by bank, with the progress count.
#pragma once

#include <cstdint>

#include "app/bank_record.h"

// Selects and reads every bank into g_dump_image, printing the count after each; returns
// how many banks failed. A bank fails when its selecting command could not be written
// or it was not read whole, and every bank after a failed one fails too (untrusted, see
// docs/reliability.md); with verify also when no two of its reads agree or a data line
// never changes in it (bank_failed). When the begin command could not be written (began
// false), no bank can be trusted.
int read_all_banks(bool began, bool verify, BankRecords& records);

// One bank, once: selected, then read into its place in g_dump_image.
bool read_bank(std::uint32_t bank, BankRecord& record);
