// The one escaper of outside text for a terminal, and the UTF-8 rules it and the JSON
// writer share.
#include "host/shown_text.h"

#include <cstdint>
#include <cstdio>

std::size_t utf8_sequence_length(std::string_view text) {
  if (text.empty()) return 0;
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const auto in = [&](std::size_t i, std::uint8_t low, std::uint8_t high) {
    return i < text.size() && byte(i) >= low && byte(i) <= high;
  };
  const std::uint8_t lead = byte(0);
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return in(1, 0x80, 0xBF) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    const std::uint8_t low = lead == 0xE0 ? 0xA0 : 0x80;
    const std::uint8_t high = lead == 0xED ? 0x9F : 0xBF;  // 0xED 0xA0..: surrogates
    return in(1, low, high) && in(2, 0x80, 0xBF) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    const std::uint8_t low = lead == 0xF0 ? 0x90 : 0x80;
    const std::uint8_t high = lead == 0xF4 ? 0x8F : 0xBF;
    return in(1, low, high) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
  }
  return 0;
}

bool is_utf8_text(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = utf8_sequence_length(text.substr(i));
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string shown_text(std::string_view text, ShownBytes bytes, ShownLines lines) {
  std::string shown;
  shown.reserve(text.size());
  const auto escape = [&](const char* pattern, std::uint8_t value) {
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, pattern, static_cast<unsigned>(value));
    shown += escaped;
  };
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = utf8_sequence_length(text.substr(i));
    const auto c = static_cast<std::uint8_t>(text[i]);
    if (length == 0) {
      escape("\\x%02X", c);
      ++i;
    } else if (bytes == ShownBytes::ascii && (length > 1 || c == '"' || c == '\\')) {
      for (std::size_t k = 0; k < length; ++k) escape("\\x%02X", static_cast<std::uint8_t>(text[i + k]));
      i += length;
    } else if (length == 2 && c == 0xC2 && static_cast<std::uint8_t>(text[i + 1]) < 0xA0) {
      escape("\\u%04X", static_cast<std::uint8_t>(text[i + 1]));  // a C1 control
      i += 2;
    } else if (length == 1 && ((c < 0x20 && !(c == '\n' && lines == ShownLines::kept)) || c == 0x7F)) {
      escape("\\x%02X", c);
      ++i;
    } else {
      shown.append(text.substr(i, length));
      i += length;
    }
  }
  return shown;
}

void append_utf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}
