// Thin operations over the file API for ordinary, cached files. Handles belong to the
// caller from the open until close_file; a null handle stands for every failed open.
// Nothing here prints, retries or continues a short transfer.
#pragma once

#include <cstdint>

#include "platform/api.h"

// Creates the file or cuts an existing one to length 0, for writing only. While the
// handle is open, every other open of the file fails. Null when the open fails.
HANDLE open_output_file(const char* file_name);

// Opens an existing file for reading; others may read and write it meanwhile.
// Null when the open fails.
HANDLE open_input_file(const char* file_name);

// One write of the whole count: the bytes the system reports as written, even when it
// reports a failure too; 0 when nothing was written.
std::uint32_t write_to_file(HANDLE file, const void* buffer, std::uint32_t count);

// One read of up to count bytes: the bytes read, 0 at the end of the file or on failure.
std::uint32_t read_from_file(HANDLE file, void* buffer, std::uint32_t count);

// Non-zero when the handle was closed, 0 when it was not a handle to close.
int close_file(HANDLE file);

// The low 32 bits of the size; 0xFFFFFFFF (INVALID_FILE_SIZE) when it cannot be had.
std::uint32_t get_file_size(HANDLE file);

// Reads up to count bytes from the given offset of a named file in one call, opening
// and closing it as open_input_file would. Returns the bytes read, or 0 when the
// buffer is null, the offset is negative, the open or seek fails, or the offset lies at
// or past the end of the file. A negative offset never opens the file.
std::uint32_t read_plain_file(const char* file_name, void* buffer, std::uint32_t count,
                              std::int32_t offset);
