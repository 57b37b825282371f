// Joining CRC-32s without their bytes. Polynomials over GF(2) are held reflected, as the
// CRC register is: bit 31 is x^0, bit 0 is x^31, and 0xEDB88320 is the polynomial less
// its x^32 term. The method is the one zlib's crc32_combine uses.
#include <array>

#include "crypto/crc32.h"

namespace {

constexpr std::uint32_t kPolynomial = 0xEDB88320;
constexpr std::uint32_t kOne = 0x80000000;  // x^0

// a times b modulo the polynomial.
constexpr std::uint32_t multiply(std::uint32_t a, std::uint32_t b) {
  std::uint32_t product = 0;
  for (std::uint32_t bit = kOne; bit != 0; bit >>= 1) {
    if ((a & bit) != 0) product ^= b;
    b = (b & 1) != 0 ? (b >> 1) ^ kPolynomial : b >> 1;
  }
  return product;
}

// Entry k: x^(2^k) modulo the polynomial.
constexpr std::array<std::uint32_t, 64> powers() {
  std::array<std::uint32_t, 64> table{};
  table[0] = kOne >> 1;  // x^1
  for (std::size_t k = 1; k < table.size(); ++k) table[k] = multiply(table[k - 1], table[k - 1]);
  return table;
}

constexpr std::array<std::uint32_t, 64> kPowers = powers();

}  // namespace

std::uint32_t crc32_shift_for(std::uint64_t length_b) {
  // x^(8 * length): the bits of length, each a power x^(2^(k+3)).
  std::uint32_t shift = kOne;
  for (std::size_t k = 3; length_b != 0; length_b >>= 1, ++k) {
    if ((length_b & 1) != 0) shift = multiply(kPowers[k % kPowers.size()], shift);
  }
  return shift;
}

std::uint32_t crc32_combine_shifted(std::uint32_t crc_a, std::uint32_t crc_b, std::uint32_t shift) {
  return multiply(shift, crc_a) ^ crc_b;
}

std::uint32_t crc32_combine(std::uint32_t crc_a, std::uint32_t crc_b, std::uint64_t length_b) {
  return crc32_combine_shifted(crc_a, crc_b, crc32_shift_for(length_b));
}
