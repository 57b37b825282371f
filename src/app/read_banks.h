// Reading the cartridge into the image, bank by bank, with the progress count.
#pragma once

#include <cstdint>

#include "app/bank_record.h"
#include "app/verify_bank.h"

// Selects and reads every bank into g_dump_image, printing the count after each. A bank
// fails when its selecting command could not be written or it was not read whole, and
// every bank after a failed one fails too (untrusted, see docs/reliability.md); with
// verify also when its reads never agree or settle, or turn blank (verify_bank.h). When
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
