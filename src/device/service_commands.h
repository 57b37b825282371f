// The service commands (class 0xF0): five one-sector commands, the data write sent as
// one batch of sectors, and two queries whose answers come back in T-DRIVER.DMP.
#pragma once

#include <cstdint>

// 0x04: asks for the answer block, then reads length bytes of T-DRIVER.DMP from
// offset 0 into dest. 1 when the command was written and the read delivered bytes.
int query_answer_block(std::uint8_t* dest, std::uint32_t length);

// 0x07: bit 0 of flags is the boot flag (byte 4); bit 7 asks for the mode word in
// bytes 3-6: "BOOT" with the boot flag, FF FF FF FF without. Returns bytes written.
std::uint32_t send_boot_mode(std::uint8_t flags);

// 0x0A, no parameters. Returns bytes written.
std::uint32_t send_service_0a();

// 0xE0, the value in bytes 3-6 little-endian. Returns bytes written.
std::uint32_t send_service_e0(std::uint32_t value);

// 0xE2, the value in bytes 3-6; then reads the 2-byte answer, low byte first, from
// T-DRIVER.DMP. 0 when the command could not be written or the answer not read.
std::uint16_t query_answer_word(std::uint32_t value);

// 0xE2 alone, for a caller that reads the answer itself (and may read it more than
// once, as --verify's probe does). Returns bytes written.
std::uint32_t send_word_query(std::uint32_t value);

// 0xFF, no parameters. Returns bytes written.
std::uint32_t send_service_ff();

// 0xE4: one sector per 256-byte chunk (address + 256 k in bytes 3-6, chunk length in
// bytes 7-8, data from byte 12, every other byte zero), all sent in one batch.
// Returns the bytes written; 0 when the batch would not fit a 32-bit length or its
// memory cannot be had, in which case nothing is sent.
std::uint32_t send_write_data(std::uint32_t address, const std::uint8_t* data, std::uint32_t count);
