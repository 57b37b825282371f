// CRC-32: the constant tables, the byte-at-a-time reference, slicing by 16, and the choice
// of path at run time (carry-less multiplication on the widest registers the CPU has, or
// on ARMv8 its CRC instructions).
#include "crypto/crc32.h"

#include <array>
#include <atomic>
#include <cstddef>

#include "common/byte_order.h"
#include "crypto/crc32_internal.h"

namespace {

using SlicingTables = std::array<std::array<std::uint32_t, 256>, 16>;

// Table k, entry n: the register after byte n followed by k zero bytes. Table 0 is the
// byte-at-a-time table.
constexpr SlicingTables make_slicing_tables() {
  SlicingTables t{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t reg = n;
    for (int bit = 0; bit < 8; ++bit) reg = (reg & 1) != 0 ? (reg >> 1) ^ 0xEDB88320 : reg >> 1;
    t[0][n] = reg;
  }
  for (std::size_t k = 1; k < t.size(); ++k) {
    for (std::uint32_t n = 0; n < 256; ++n) {
      t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
    }
  }
  return t;
}

constexpr SlicingTables kSlicing = make_slicing_tables();
static_assert(kSlicing[0][0] == 0 && kSlicing[0][1] == 0x77073096 &&
              kSlicing[0][128] == 0xEDB88320 && kSlicing[0][255] == 0x2D02EF8D);

using AccumulateFn = std::uint32_t (*)(std::uint32_t, const std::uint8_t*, std::uint32_t);

AccumulateFn path_function(Crc32Path path) {
  switch (path) {
    case Crc32Path::vpclmul512:
      return crc32_accumulate_vpclmul512;
    case Crc32Path::vpclmul256:
      return crc32_accumulate_vpclmul256;
    case Crc32Path::clmul:
      return crc32_clmul_avx_supported() ? crc32_accumulate_clmul_avx : crc32_accumulate_clmul_sse;
    case Crc32Path::armv8_pmull:
      return crc32_accumulate_armv8_pmull;
    case Crc32Path::armv8_crc:
      return crc32_accumulate_armv8_crc;
    case Crc32Path::table:
      break;
  }
  return crc32_accumulate_table;
}

// The path chosen, or -1 until the CPU has been asked, and its function, which
// crc32_accumulate jumps to straight away.
std::atomic<int> g_chosen{-1};
std::atomic<AccumulateFn> g_chosen_function{nullptr};
std::atomic<int> g_ceiling{static_cast<int>(kCrc32Widest)};

Crc32Path choose_path() {
  const int ceiling = g_ceiling.load(std::memory_order_relaxed);
  Crc32Path best = Crc32Path::table;
  for (const Crc32Path path : kCrc32Paths) {
    if (static_cast<int>(path) <= ceiling && crc32_path_supported(path)) best = path;
  }
  g_chosen_function.store(path_function(best), std::memory_order_relaxed);
  g_chosen.store(static_cast<int>(best), std::memory_order_relaxed);
  return best;
}

}  // namespace

constinit const std::array<std::uint32_t, 256> g_crc32_table = kSlicing[0];

std::uint32_t crc32_accumulate_reference(std::uint32_t previous, const std::uint8_t* data,
                                         std::uint32_t length) {
  std::uint32_t reg = ~previous;
  for (std::uint32_t i = 0; i < length; ++i) {
    reg = (reg >> 8) ^ g_crc32_table[(reg ^ data[i]) & 0xFF];
  }
  return ~reg;
}

std::uint32_t crc32_accumulate_table(std::uint32_t previous, const std::uint8_t* data,
                                     std::uint32_t length) {
  const auto& t = kSlicing;
  std::uint32_t reg = ~previous;
  for (; length >= 16; length -= 16, data += 16) {
    const std::uint32_t a = msxdump::load32_le(data) ^ reg;
    const std::uint32_t b = msxdump::load32_le(data + 4);
    const std::uint32_t c = msxdump::load32_le(data + 8);
    const std::uint32_t d = msxdump::load32_le(data + 12);
    reg = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24] ^
          t[11][b & 0xFF] ^ t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24] ^
          t[7][c & 0xFF] ^ t[6][(c >> 8) & 0xFF] ^ t[5][(c >> 16) & 0xFF] ^ t[4][c >> 24] ^
          t[3][d & 0xFF] ^ t[2][(d >> 8) & 0xFF] ^ t[1][(d >> 16) & 0xFF] ^ t[0][d >> 24];
  }
  for (; length > 0; --length, ++data) reg = (reg >> 8) ^ t[0][(reg ^ *data) & 0xFF];
  return ~reg;
}

const char* crc32_path_name(Crc32Path path) {
  switch (path) {
    case Crc32Path::table:
      return "table";
    case Crc32Path::clmul:
      return "clmul";
    case Crc32Path::vpclmul256:
      return "vpclmul256";
    case Crc32Path::vpclmul512:
      return "vpclmul512";
    case Crc32Path::armv8_crc:
      return "armv8-crc";
    case Crc32Path::armv8_pmull:
      return "armv8-pmull";
  }
  return "?";
}

Crc32Path crc32_chosen_path() {
  const int chosen = g_chosen.load(std::memory_order_relaxed);
  return chosen < 0 ? choose_path() : static_cast<Crc32Path>(chosen);
}

void crc32_set_path_ceiling(Crc32Path ceiling) {
  g_ceiling.store(static_cast<int>(ceiling), std::memory_order_relaxed);
  choose_path();
}

// Every path takes inputs too short for its registers to the narrower folding it carries,
// and those under 16 bytes to the table, so the choice is made once, not per call.
std::uint32_t crc32_accumulate(std::uint32_t previous, const std::uint8_t* data,
                               std::uint32_t length) {
  AccumulateFn accumulate = g_chosen_function.load(std::memory_order_relaxed);
  if (accumulate == nullptr) accumulate = path_function(choose_path());
  return accumulate(previous, data, length);
}

std::uint32_t crc32_compute(const std::uint8_t* data, std::uint32_t length) {
  return crc32_accumulate(0, data, length);
}
