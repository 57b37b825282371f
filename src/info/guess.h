// A guess at the mapper of a ROM that no database knows, from its bank switches: the
// writes `LD (nnnn),A` (0x32, address low, high) to the bank register addresses of the
// common mappers, counted as openMSX's and MAME's own guesses count them. Only a guess:
// code may reach its registers by other instructions, and data may look like code.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace msxdump::info {

struct MapperGuess {
  bool plain = false;  // small enough to need no mapper (64 KiB or less)
  // Writes to each register address, ascending; addresses never written are left out.
  std::vector<std::pair<std::uint16_t, std::uint32_t>> writes;
  std::string openmsx;  // what openMSX's scheme of counts points to, by its -romtype name
  std::string mame;     // what MAME's points to, by the same names
};

MapperGuess guess_mapper(std::span<const std::uint8_t> rom);

}  // namespace msxdump::info
