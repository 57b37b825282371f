// Text from outside the program (a drive's label, the device's firmware, a file name, a
// database's titles, a run report's words) as it may be shown on a terminal. Both
// programs show outside text through shown_text alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

enum class ShownBytes {
  as_they_are,  // letters of every script, as well-formed UTF-8, pass byte for byte
  ascii,        // bytes above 0x7E, the quote and the backslash are escaped too, so that
                // a quoted field in a line reads back in plain ASCII, without doubt
};

enum class ShownLines {
  escaped,  // a name or a field: a line end in it is escaped, so it can never start a line
  kept,     // a whole text of lines that the program itself made, line ends its own
};

// Every control character as \xNN: C0 (0x00-0x1F, line ends included unless kept), DEL,
// and C1 written as UTF-8 (U+0080 to U+009F, which some terminals obey too) as \u00NN;
// and each byte that is not well-formed UTF-8 as \xNN (alone, 0x9B is a terminal's CSI
// in an 8-bit code page). None can thus move the cursor, clear the screen or retitle the
// terminal, and a name stays on its line. Everything else is kept.
std::string shown_text(std::string_view text, ShownBytes bytes = ShownBytes::as_they_are,
                       ShownLines lines = ShownLines::escaped);

// Length of the well-formed UTF-8 sequence at the start of text (the ranges of the
// Unicode standard's table of well-formed byte sequences), 0 when there is none.
std::size_t utf8_sequence_length(std::string_view text);

// Appends the code point (up to U+10FFFF) as UTF-8.
void append_utf8(std::string& out, std::uint32_t code);

// Whether all of text is well-formed UTF-8.
bool is_utf8_text(std::string_view text);
