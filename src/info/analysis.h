// What an image holds, bank by bank: blank banks, banks that repeat an earlier one
// (mirrors of a smaller cartridge), and the size of the data that is really there.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace msxdump::info {

constexpr std::uint32_t kBankSize = 64 * 1024;

enum class BankState { blank_ff, blank_00, copy, distinct };

struct BankReport {
  std::uint32_t index;
  std::uint32_t offset;
  std::uint32_t length;    // kBankSize, or less for a short last bank
  BankState state;
  std::uint32_t copy_of;   // the first earlier bank with the same bytes, for BankState::copy
};

// One report per 64 KiB bank, in order; a last bank shorter than 64 KiB is compared
// only with banks of its own length.
std::vector<BankReport> analyse_banks(std::span<const std::uint8_t> image);

// The smallest power of two, at least 8 KiB, that holds all the distinct data: everything
// past it is blank or repeats what came before. Distinct banks set it in steps of 64 KiB;
// when only the first bank holds data, its 8 KiB blocks are looked at so that a mirrored
// 8, 16 or 32 KiB cartridge shows its size. 0 when the image holds nothing but blanks.
std::uint32_t distinct_data_size(std::span<const std::uint8_t> image,
                                 const std::vector<BankReport>& banks);

}  // namespace msxdump::info
