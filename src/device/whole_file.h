// Whole-file writes: one open, one write, one flush, one close.
#pragma once

#include <cstdint>

// Creates the file or empties an existing one, writes the data with one call and
// flushes it through to the medium before closing. Returns the byte count that the
// system reports written, 0 when the file cannot be created or the write fails.
// The flush matters for the device: a command left in the system's write cache would
// reach the drive only after the reads that depend on it.
std::uint32_t save_whole_file(const char* path, const std::uint8_t* data, std::uint32_t length);

// Saves data under path without ever losing what path held before: the data goes to
// a new file in the same folder, which replaces path only once every byte has been
// written and flushed. On failure the new file is removed and path is untouched.
// Returns length on success, otherwise 0 or the short count that was written.
std::uint32_t replace_whole_file(const char* path, const std::uint8_t* data, std::uint32_t length);
