// The plain whole-file write of a command to the device's own files, by the ANSI calls.
// The user's files are saved staged instead (host/staged_file.h).
#pragma once

#include <cstdint>

// Creates the file or empties an existing one, writes the data with one call and
// flushes it through to the medium before closing. Returns the byte count that the
// system reports written, 0 when the file cannot be created or the write fails.
// The flush matters for the device: a command left in the system's write cache would
// reach the drive only after the reads that depend on it.
std::uint32_t save_whole_file(const char* path, const std::uint8_t* data, std::uint32_t length);
