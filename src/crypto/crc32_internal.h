// The CRC-32 paths behind crc32_accumulate, each callable on its own so that tests can
// hold every one of them against the byte-at-a-time reference, and the constants of the
// carry-less multiplication path, derived from the polynomial at compile time.
#pragma once

#include <cstdint>
#include <iterator>

// One table lookup per byte: the definition of the checksum, and the reference.
std::uint32_t crc32_accumulate_reference(std::uint32_t previous, const std::uint8_t* data,
                                         std::uint32_t length);

// Slicing by 16: sixteen lookups in sixteen tables per 16 bytes, for any CPU.
std::uint32_t crc32_accumulate_table(std::uint32_t previous, const std::uint8_t* data,
                                     std::uint32_t length);

// Folding with carry-less multiplication (PCLMULQDQ) from 16 bytes, the last 1 to 15
// bytes included; shorter inputs go to the table path. Call only where
// crc32_clmul_supported() holds; on other architectures it is the table path.
std::uint32_t crc32_accumulate_clmul(std::uint32_t previous, const std::uint8_t* data,
                                     std::uint32_t length);

// The two encodings behind crc32_accumulate_clmul, which takes the VEX one where
// crc32_clmul_avx_supported() holds and the legacy SSE one elsewhere.
std::uint32_t crc32_accumulate_clmul_sse(std::uint32_t previous, const std::uint8_t* data,
                                         std::uint32_t length);
std::uint32_t crc32_accumulate_clmul_avx(std::uint32_t previous, const std::uint8_t* data,
                                         std::uint32_t length);

// Folding with VPCLMULQDQ on 256-bit AVX2 registers, and on 512-bit AVX-512 registers:
// two or four 128-bit lanes per multiplication. Inputs shorter than a whole stride of
// registers take 128-bit folding, compiled into each path, and those under 16 bytes the
// table. Call only where crc32_path_supported says so; on other architectures they are
// the table path.
std::uint32_t crc32_accumulate_vpclmul256(std::uint32_t previous, const std::uint8_t* data,
                                          std::uint32_t length);
std::uint32_t crc32_accumulate_vpclmul512(std::uint32_t previous, const std::uint8_t* data,
                                          std::uint32_t length);

// ARMv8 (aarch64): the CRC extension's CRC32X/W/H/B instructions, which compute this very
// checksum 8, 4, 2 or 1 bytes at a time; and from kArmPmullMinimum bytes, folding with
// PMULL (64-bit carry-less multiplication, of the crypto extension) as on x86, the folded
// lane and the last bytes then taken by the CRC instructions. Call only where
// crc32_path_supported says so; on other architectures they are the table path.
inline constexpr std::uint32_t kArmPmullMinimum = 128;
std::uint32_t crc32_accumulate_armv8_crc(std::uint32_t previous, const std::uint8_t* data,
                                         std::uint32_t length);
std::uint32_t crc32_accumulate_armv8_pmull(std::uint32_t previous, const std::uint8_t* data,
                                           std::uint32_t length);

enum class Crc32Path { table, clmul, vpclmul256, vpclmul512, armv8_crc, armv8_pmull };

// This architecture's paths, from the most portable to the widest; each one's CPU also has
// all before it.
#if defined(__aarch64__)
inline constexpr Crc32Path kCrc32Paths[] = {Crc32Path::table, Crc32Path::armv8_crc,
                                            Crc32Path::armv8_pmull};
#else
inline constexpr Crc32Path kCrc32Paths[] = {Crc32Path::table, Crc32Path::clmul,
                                            Crc32Path::vpclmul256, Crc32Path::vpclmul512};
#endif
inline constexpr Crc32Path kCrc32Widest = kCrc32Paths[std::size(kCrc32Paths) - 1];

const char* crc32_path_name(Crc32Path path);

// True when this CPU has the instructions of the path and the OS saves the registers it
// uses: on x86 asked through CPUID and XGETBV, on aarch64 Linux read from the kernel's
// hardware capabilities (getauxval); always false for another architecture's paths, and
// elsewhere for every path but the table.
bool crc32_path_supported(Crc32Path path);

// The instructions that the CRC-32 paths need, as the CPU and the system offer them.
struct Crc32CpuPaths {
  bool clmul = false;       // x86 PCLMULQDQ with SSE4.1
  bool clmul_avx = false;   // and AVX, with its registers saved by the system
  bool vpclmul256 = false;  // VPCLMULQDQ on 256-bit registers (AVX2)
  bool vpclmul512 = false;  // and on 512-bit ones (AVX-512F)
  bool armv8_crc = false;   // ARMv8 CRC32 instructions
  bool armv8_pmull = false; // and PMULL
};
// Asks the CPU; one file per architecture family implements it.
Crc32CpuPaths probe_crc32_cpu();

// True when this CPU has PCLMULQDQ and SSE4.1 (always false off x86).
bool crc32_clmul_supported();

// True when the CPU has PCLMULQDQ and SSE4.1, and AVX with the OS saving its registers.
bool crc32_clmul_avx_supported();

// The path that crc32_accumulate takes: the widest supported one at or below the ceiling.
Crc32Path crc32_chosen_path();

// For tests only: the dispatcher treats every path above ceiling as absent, so the choice
// a CPU without them makes is tested on one that has them. kCrc32Widest lifts it.
void crc32_set_path_ceiling(Crc32Path ceiling);

// Polynomial arithmetic over GF(2) for the folding constants. The CRC-32 generator is
// G(x) = x^32 + 0x04C11DB7 (bit k of the constant is the coefficient of x^k).
constexpr std::uint64_t kCrc32Generator = 0x104C11DB7;

// x^n mod G(x), bit k holding the coefficient of x^k.
constexpr std::uint32_t crc32_xpow_mod(unsigned n) {
  std::uint64_t r = 1;
  for (unsigned i = 0; i < n; ++i) {
    r <<= 1;
    if ((r >> 32) & 1) r ^= kCrc32Generator;
  }
  return static_cast<std::uint32_t>(r);
}

// The low `bits` bits of v in reverse order: the reflected CRC keeps x^0 in the top bit.
constexpr std::uint64_t crc32_reflect(std::uint64_t v, unsigned bits) {
  std::uint64_t r = 0;
  for (unsigned i = 0; i < bits; ++i) r |= ((v >> i) & 1) << (bits - 1 - i);
  return r;
}

// x^n mod G reflected, as a multiplier for PCLMULQDQ. Moving a 128-bit lane D bits down
// the stream multiplies its first 64-bit half by the constant for n = D + 32 and its second
// half by the one for n = D - 32. The shift by one makes up for the reflected carry-less
// product landing one bit low.
constexpr std::uint64_t crc32_fold_constant(unsigned n) {
  return crc32_reflect(crc32_xpow_mod(n), 32) << 1;
}

// Barrett reduction constants: the quotient floor(x^64 / G) and G itself, both reflected
// over 33 bits.
constexpr std::uint64_t crc32_barrett_mu() {
  // Long division of x^64 by G, bit by bit from x^64 down; the first quotient bit is x^32.
  std::uint64_t remainder = 0;
  std::uint64_t quotient = 0;
  for (int i = 64; i >= 0; --i) {
    remainder = (remainder << 1) | (i == 64 ? 1 : 0);
    if ((remainder >> 32) & 1) {
      remainder ^= kCrc32Generator;
      quotient |= std::uint64_t{1} << i;
    }
  }
  return crc32_reflect(quotient, 33);
}

constexpr std::uint64_t crc32_barrett_poly() { return crc32_reflect(kCrc32Generator, 33); }
