// What an image holds, bank by bank: blank banks, banks that repeat an earlier one
// (mirrors of a smaller cartridge), where in each bank the data lies, and the size of
// the data that is really there.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "check/data_lines.h"

namespace msxdump::info {

constexpr std::uint32_t kBankSize = 64 * 1024;
constexpr std::uint32_t kDataBlockSize = 8 * 1024;  // the grain of a data span

enum class BankState { blank_ff, blank_00, copy, distinct };

// Where a bank's data lies, counted from the bank's start: from its first 8 KiB block
// that is not blank (all 0xFF or all 0x00) to the end of its last, so both are multiples
// of 8 KiB (the end of a short last bank aside). Blank banks hold none: 0 and 0.
struct DataSpan {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
  bool operator==(const DataSpan&) const = default;
};

struct BankReport {
  std::uint32_t index;
  std::uint32_t offset;
  std::uint32_t length;    // kBankSize, or less for a short last bank
  BankState state;
  std::uint32_t copy_of;   // the first earlier bank with the same bytes, for BankState::copy
  DataSpan data{};
  StuckLines stuck{};      // data lines that never change in the whole image, on banks that
                           // are not blank (check/data_lines.h)
};

// One report per 64 KiB bank, in order; a last bank shorter than 64 KiB is compared
// only with banks of its own length.
std::vector<BankReport> analyse_banks(std::span<const std::uint8_t> image);

// The span that every bank holding data shares, when they all share one: a 32 KiB ROM
// at 0x4000 repeated through the image gives 32 KiB at 0x4000. None when the banks' spans
// differ or no bank holds data.
std::optional<DataSpan> common_data_span(const std::vector<BankReport>& banks);

// The smallest power of two, at least 8 KiB, that holds all the distinct data: everything
// past it is blank or repeats what came before. Distinct banks set it in steps of 64 KiB;
// when only the first bank holds data, its 8 KiB blocks are looked at so that a mirrored
// 8, 16 or 32 KiB cartridge shows its size. 0 when the image holds nothing but blanks.
std::uint32_t distinct_data_size(std::span<const std::uint8_t> image,
                                 const std::vector<BankReport>& banks);

}  // namespace msxdump::info
