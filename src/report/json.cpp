// The JSON string escaper, the terminal's escaper and the small object writer.
#include "report/json.h"

#include <cstdint>
#include <cstdio>

namespace msxdump {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

}  // namespace

// Length in bytes of the well-formed UTF-8 sequence at the start of text, or 0 when the bytes
// there form none. The text must not be empty: the lead byte is read without a bounds check.
std::size_t utf8_sequence_length(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  // The bounds test comes first, so a sequence cut off by the end of the text yields 0 instead of
  // a read past it.
  const auto in = [&](std::size_t i, std::uint8_t low, std::uint8_t high) {
    return i < text.size() && byte(i) >= low && byte(i) <= high;
  };
  const std::uint8_t lead = byte(0);
  if (lead < 0x80) return 1;
  // 0xC0 and 0xC1 could only start overlong forms of ASCII, so they fall through to 0, as do stray
  // continuation bytes.
  if (lead >= 0xC2 && lead <= 0xDF) return in(1, 0x80, 0xBF) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    const std::uint8_t low = lead == 0xE0 ? 0xA0 : 0x80;
    const std::uint8_t high = lead == 0xED ? 0x9F : 0xBF;  // 0xED 0xA0..: surrogates
    return in(1, low, high) && in(2, 0x80, 0xBF) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    // After 0xF0 a second byte below 0x90 would be overlong; after 0xF4 one above 0x8F would pass
    // U+10FFFF.
    const std::uint8_t low = lead == 0xF0 ? 0x90 : 0x80;
    const std::uint8_t high = lead == 0xF4 ? 0x8F : 0xBF;
    return in(1, low, high) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
  }
  return 0;
}

std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = utf8_sequence_length(text.substr(i));
    if (length == 0) {
      out += kReplacement;
      // Skips one byte only, so a valid character after a broken lead survives: E2 41 becomes
      // U+FFFD and then "A".
      ++i;
      continue;
    }
    const auto c = static_cast<std::uint8_t>(text[i]);
    const std::string_view sequence = text.substr(i, length);
    i += length;
    // i is already past the sequence, so each continue goes straight to the next character.
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\b': out += "\\b"; continue;
      case '\f': out += "\\f"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      default: break;
    }
    if (c < 0x20 || c == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      out += escaped;
    } else if (sequence == "\xE2\x80\xA8") {
      out += "\\u2028";
    } else if (sequence == "\xE2\x80\xA9") {
      out += "\\u2029";
    } else {
      out += sequence;
    }
  }
  out += '"';
  return out;
}

std::string terminal_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  char escaped[8];
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = utf8_sequence_length(text.substr(i));
    const auto c = static_cast<std::uint8_t>(text[i]);
    // Newline is the one control character that passes through; a tab becomes \x09.
    if (length == 0 || (c < 0x20 && c != '\n') || c == 0x7F) {
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(c));
      out += escaped;
      ++i;
    } else if (length == 2 && c == 0xC2 && static_cast<std::uint8_t>(text[i + 1]) < 0xA0) {
      std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(static_cast<std::uint8_t>(text[i + 1])));
      out += escaped;
      i += 2;
    } else {
      out += text.substr(i, length);
      i += length;
    }
  }
  return out;
}

// The name is escaped here, but json goes in as it stands and must already be a complete JSON
// value.
JsonObject& JsonObject::raw(std::string_view name, std::string_view json) {
  if (!members_.empty()) members_ += layout_ == Layout::lines ? ",\n  " : layout_ == Layout::spaced ? ", " : ",";
  members_ += json_string(name);
  members_ += layout_ == Layout::compact ? ":" : ": ";
  members_ += json;
  return *this;
}

JsonObject& JsonObject::number(std::string_view name, std::int64_t value) { return raw(name, std::to_string(value)); }

JsonObject& JsonObject::fixed(std::string_view name, double value, int decimals) {
  return raw(name, fixed_number(value, decimals));
}

std::string JsonObject::str() const {
  // The first member's indent is added here, since raw() writes a line break only between members.
  if (layout_ == Layout::lines) return members_.empty() ? "{}" : "{\n  " + members_ + "\n}";
  return "{" + members_ + "}";
}

std::string json_array(const std::vector<std::string>& items) {
  std::string json = "[";
  for (const std::string& item : items) {
    if (json.size() > 1) json += ",";
    json += item;
  }
  return json + "]";
}

// indent applies to the items; the closing bracket sits two columns less, never below zero: 4
// gives 2.
std::string json_array_lines(const std::vector<std::string>& items, int indent) {
  if (items.empty()) return "[]";
  const std::string line_start = "\n" + std::string(static_cast<std::size_t>(indent), ' ');
  std::string json = "[";
  for (std::size_t i = 0; i < items.size(); ++i) json += (i == 0 ? line_start : "," + line_start) + items[i];
  return json + "\n" + std::string(static_cast<std::size_t>(indent > 2 ? indent - 2 : 0), ' ') + "]";
}

// Rounds to the given decimals, so 0.126 with 2 gives 0.13; snprintf cuts the text at 47
// characters.
std::string fixed_number(double value, int decimals) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

}  // namespace msxdump
