// Whether the image as a whole looks like a cartridge that answered: one that stopped
// answering part way, an image of one byte value (an empty slot, a dead cartridge), or
// one in which so few data lines ever change that it is no cartridge's data. And, with
// --verify, the stuck data lines, judged over every accepted bank at once: a contact is
// shared by every bank, so a line that changes anywhere is not stuck, and a bank of text
// (D7 low throughout) fails nothing.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "app/bank_record.h"

enum class ContentSign {
  none,
  no_data,    // every bank read holds one byte value throughout (0xFF or 0x00 when mixed)
  stopped,    // the cartridge stopped answering at a bank
  few_lines,  // at least one but fewer than msxdump::kMinVaryingLines lines ever change
};

struct ContentFinding {
  ContentSign sign = ContentSign::none;
  std::uint32_t bank = 0;    // stopped: where
  bool within_bank = false;  // stopped: the bank's own reads turned blank
  int value = -1;            // no_data, stopped: the one byte value read; -1 when 0xFF and 0x00 both
  std::uint8_t varying = 0;  // few_lines: the lines that change
  bool operator==(const ContentFinding&) const = default;
};

// Over the banks read (bank_unread ones left out), bank i at i * 64 KiB of image. A bank
// that went blank is where the cartridge stopped answering. So is the first of the
// blank banks (all 0xFF or all 0x00) that run to the last bank read after data, unless
// a cartridge size ends there (64 KiB, 128 KiB, ... 1 MiB: banks 1, 2, 4, 8 and 16),
// since a smaller cartridge may read 0xFF above its size.
ContentFinding find_content_sign(std::span<const std::uint8_t> image, std::span<const BankRecord> records);

// One line for a person, without its line feed; empty for none.
std::string content_sign_text(const ContentFinding& finding);
// The sign as the report names it: "no data", "stopped", "few lines"; empty for none.
const char* content_sign_name(ContentSign sign);

// --verify: marks the banks that the finding shows silent (from where the cartridge
// stopped, or every bank of an image without data), and the stuck lines of every
// accepted bank, judged over all of them at once.
void judge_banks(std::span<const std::uint8_t> image, const ContentFinding& finding, std::span<BankRecord> records);
