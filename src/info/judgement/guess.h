// A guess at the mapper of a ROM that no database knows, as openMSX and MAME guess it. A
// small ROM needs none (Mirrored; Page2 for a BASIC program that openMSX places at 0x8000).
// A larger one is judged by its bank switches: the writes `LD (nnnn),A` (0x32, address
// low, high) to the bank register addresses of the common mappers, counted as openMSX's
// and MAME's own guesses count them. Only a guess: code may reach its registers by other
// instructions, and data may look like code.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "info/analysis/analysis.h"

namespace msxdump::info {

struct MapperGuess {
  bool plain = false;      // a ROM that needs no mapper
  std::uint32_t size = 0;  // the bytes the guess was made from
  // Writes to each register address, ascending; addresses never written are left out.
  std::vector<std::pair<std::uint16_t, std::uint32_t>> writes;
  std::string openmsx;  // what openMSX's guess gives, by its -romtype name
  std::string mame;     // what MAME's counts point to, by the same names
};

// The guess for a ROM file of exactly these bytes.
MapperGuess guess_mapper(std::span<const std::uint8_t> rom);

// The guess for the ROM in a dump: the bytes that every bank holding data holds at one
// place off the bank's start (a 16 KiB ROM at 0x8000), else the distinct data from the
// image's start.
MapperGuess guess_image_mapper(std::span<const std::uint8_t> image, const std::vector<BankReport>& banks,
                               std::uint32_t distinct_size);

}  // namespace msxdump::info
