// The cartridge that the simulated device serves: a 2 MiB image read from a file, or
// a synthetic one made here in which every bank can be told apart from every other.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace msxsim {

// Bank n starts with the text "MSXDUMP-SIM BANK nn" (zero padded to 32 bytes); the
// rest is a pseudo-random pattern seeded by the bank number, so no two banks share
// a byte sequence long enough to matter and the image is the same on every run.
std::vector<std::uint8_t> make_synthetic_cartridge();
void fill_synthetic_bank(unsigned bank, std::span<std::uint8_t> out);

// Reads a cartridge image, which must be exactly kCartridgeSize bytes. On failure
// returns false and says why in error.
bool load_cartridge_file(const std::string& path, std::vector<std::uint8_t>& out,
                         std::string& error);

}  // namespace msxsim
