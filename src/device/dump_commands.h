// The two commands of the dump run (class 0x14), the bank read, and the image.
#pragma once

#include <cstdint>

inline constexpr std::uint32_t kBankCount = 32;
inline constexpr std::uint32_t kBankSize = 0x10000;
inline constexpr std::uint32_t kImageSize = kBankCount * kBankSize;  // 2 MiB
inline constexpr std::uint32_t kBankSelectAddress = 0x7FF2;

// The cartridge image, bank i at i * kBankSize. Aligned so that each bank can be read
// straight into place past the file cache, which demands sector-aligned memory.
alignas(4096) extern std::uint8_t g_dump_image[kImageSize];

// Begin command: class 0x14, code 0x01, no parameters. Returns the bytes written.
std::uint32_t send_dump_begin();

// Byte-write command: class 0x14, code 0x03, address (low 16 bits) in bytes 4-5
// little-endian, value (low 8 bits) in byte 12. Returns the bytes written.
std::uint32_t send_write_byte(std::uint32_t address, std::uint32_t value);

// Reads length bytes of DUMP.ROM at offset into dest; returns the count delivered.
std::uint32_t read_dump_block(std::uint32_t offset, std::uint8_t* dest, std::uint32_t length);
