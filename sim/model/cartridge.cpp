// Synthetic cartridge and cartridge file loading for the simulated device.
#include "model/cartridge.h"

#include <cstdio>
#include <fstream>
#include <utility>

#include "model/layout.h"

namespace msxsim {

// Builds cartridge images in memory, either generated bank by bank or read whole from a file. The
// generator gives each bank a readable header and then a pattern seeded only by the bank number,
// so a test can recompute a single bank without building the image.
inline constexpr std::size_t kBankHeaderSize = 32;

void fill_synthetic_bank(unsigned bank, std::span<std::uint8_t> out) {
  char header[kBankHeaderSize] = {};
  std::snprintf(header, sizeof header, "MSXDUMP-SIM BANK %02u", bank);
  // xorshift32; the seed is never zero, whatever the bank number.
  std::uint32_t state = 0x9E3779B9u * (bank + 1u) | 1u;
  for (std::size_t i = 0; i < out.size(); ++i) {
    // The generator does not step during the header, so byte 32 is the first pattern byte. A span
    // shorter than 32 bytes just gets a cut header.
    if (i < kBankHeaderSize) {
      out[i] = static_cast<std::uint8_t>(header[i]);
      continue;
    }
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    out[i] = static_cast<std::uint8_t>(state >> 24);
  }
}

std::vector<std::uint8_t> make_synthetic_cartridge() {
  std::vector<std::uint8_t> image(kCartridgeSize);
  for (unsigned bank = 0; bank < kBankCount; ++bank) {
    fill_synthetic_bank(bank, std::span(image).subspan(bank * kBankSize, kBankSize));
  }
  return image;
}

bool load_cartridge_file(const std::string& path, std::vector<std::uint8_t>& out,
                         std::string& error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = "cannot open cartridge image " + path;
    return false;
  }
  // Read one byte more than allowed, so an oversized file shows itself.
  std::vector<std::uint8_t> image(kCartridgeSize + 1);
  file.read(reinterpret_cast<char*>(image.data()), static_cast<std::streamsize>(image.size()));
  const auto count = static_cast<std::size_t>(file.gcount());
  // A short file sets only the end and fail flags, not bad, so the count decides. out is assigned
  // after this check and keeps its old content on failure.
  if (file.bad() || count != kCartridgeSize) {
    error = "cartridge image " + path + " must be exactly " + std::to_string(kCartridgeSize) +
            " bytes";
    return false;
  }
  image.resize(kCartridgeSize);
  out = std::move(image);
  return true;
}

}  // namespace msxsim
