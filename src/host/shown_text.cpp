// The one escaper of outside text for a terminal.
#include "host/shown_text.h"

#include <cstdio>

// Decides byte by byte, so a multi-byte character survives whole only with as_they_are.
std::string shown_text(std::string_view text, ShownBytes bytes) {
  std::string shown;
  for (const char c : text) {
    // Where char is signed, 0xE9 would be negative and pass for a control character below 0x20.
    const auto byte = static_cast<unsigned char>(c);
    const bool control = byte < 0x20 || byte == 0x7F;
    const bool outside_ascii = bytes == ShownBytes::ascii && (byte > 0x7E || c == '"' || c == '\\');
    if (!control && !outside_ascii) {
      shown += c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      shown += escaped;
    }
  }
  return shown;
}
