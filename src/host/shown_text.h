// Text from outside the program (a drive's label, the device's firmware, a file name)
// as it may be shown on a terminal.
#pragma once

#include <string>
#include <string_view>

enum class ShownBytes {
  as_they_are,  // printable text and bytes of other scripts alike pass byte for byte
  ascii,        // bytes above 0x7E, the quote and the backslash are escaped too, so that
                // a quoted field in a line reads back in plain ASCII, without doubt
};

// Control characters (0x00-0x1F and 0x7F) as \xNN, so that none can move the cursor,
// clear the screen or retitle the terminal, and a line stays one line.
std::string shown_text(std::string_view text, ShownBytes bytes = ShownBytes::as_they_are);
