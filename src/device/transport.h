// The file transport to the dump device: commands go out as the content of CMD.CMD,
// answers and cartridge data come back from T-DRIVER.DMP and DUMP.ROM, read past the
// system's file cache. Every path is formed from g_drive_letter.
#pragma once

#include <cstdint>

// Frames every 512-byte sector of the batch in place (marker, then CRC trailer) and
// writes the whole batch to CMD.CMD with one open, one write and one close.
// length must be a multiple of 512. Returns the bytes written, 0 on failure.
std::uint32_t send_command_sectors(std::uint8_t* buffer, std::uint32_t length);

// Reads length bytes at offset of a device file, bypassing the file cache.
// Below 1024 bytes the read goes through a 2048-byte window read from offset rounded
// down to 1 KiB, and returns only the bytes that the file delivered inside the
// requested range (0 when none). From 1024 bytes on it reads the requested range and
// returns the count delivered: straight into dest when dest is page-aligned and offset
// and length are whole sectors (as for the bank reads), otherwise through an aligned
// buffer spanning the range in whole sectors, since media read past the cache refuse
// any other read. A medium with 4096-byte sectors refuses reads in smaller units: a
// refused read is made once more in whole 4096-byte sectors, into aligned memory, and
// only the bytes asked for are taken from it.
std::uint32_t read_device_file(const char* path, std::uint8_t* dest, std::uint32_t length,
                               std::uint32_t offset);

std::uint32_t read_driver_file(std::uint32_t offset, std::uint8_t* dest, std::uint32_t length);
std::uint32_t read_dump_file(std::uint32_t offset, std::uint8_t* dest, std::uint32_t length);
