// CRC-32 (reflected polynomial 0xEDB88320, preset and final inversion all ones), the
// checksum of zlib and PNG; "123456789" gives 0xCBF43926. Safe to call from any thread.
#pragma once

#include <array>
#include <cstdint>

// Entry n: n put through eight steps of shift right, XOR 0xEDB88320 when a 1 falls out.
extern const std::array<std::uint32_t, 256> g_crc32_table;

// The CRC-32 of everything fed so far: previous is the finished value of the bytes before
// (0 to start), never the raw register, so pieces of a stream can be fed one at a time.
std::uint32_t crc32_accumulate(std::uint32_t previous, const std::uint8_t* data,
                               std::uint32_t length);

std::uint32_t crc32_compute(const std::uint8_t* data, std::uint32_t length);

// The CRC-32 of A followed by B from the CRC-32s of each and the length of B, without
// their bytes: CRC-32 is linear over GF(2), so appending B multiplies A's register by
// x^(8*length) modulo the polynomial. A few hundred operations whatever the length.
std::uint32_t crc32_combine(std::uint32_t crc_a, std::uint32_t crc_b, std::uint64_t length_b);

// The same with the factor for one length worked out once, for many combinations of
// pieces of that length (crc32_shift_for(length), then crc32_combine_shifted).
std::uint32_t crc32_shift_for(std::uint64_t length_b);
std::uint32_t crc32_combine_shifted(std::uint32_t crc_a, std::uint32_t crc_b, std::uint32_t shift);
