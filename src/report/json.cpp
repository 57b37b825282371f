// The JSON string escaper and the small object writer.
#include "report/json.h"

#include "host/shown_text.h"

#include <cstdint>
#include <cstdio>

namespace msxdump {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

}  // namespace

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

std::string json_name_members(std::string_view key, std::string_view name) {
  std::string json = json_string(key) + ":" + json_string(name);
  if (is_utf8_text(name)) return json;
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const char c : name) {
    hex += kDigits[static_cast<std::uint8_t>(c) >> 4];
    hex += kDigits[static_cast<std::uint8_t>(c) & 0xF];
  }
  return json + "," + json_string(std::string(key) + "_hex") + ":\"" + hex + "\"";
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
