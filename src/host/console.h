// Formatted console output straight to the standard output handle, plain or in
// bright red or bright green. The text never passes through the C library's stream
// for standard output, so it neither flushes that stream nor waits for it.
#pragma once

#include <cstdint>

// Each formats printf-fashion with the Win32 formatter's conversions (characters,
// strings and integers, no floating point) into a 1024-byte buffer, writes the text
// with one write request and returns its length: at most 1023, whatever the write did.
std::int32_t con_print(const char* format, ...);

// As con_print, with the console's text attribute set to bright red on black
// (bright green on black) for the write and the earlier attribute put back after it.
// Output that is not a console gets the plain text, with no colour codes.
std::int32_t con_print_red(const char* format, ...);
std::int32_t con_print_green(const char* format, ...);
