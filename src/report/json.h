// JSON for both programs' reports. Titles, remarks, labels and file names may hold any
// bytes: the result is always valid JSON in valid UTF-8. Text for a terminal is
// shown_text's (host/shown_text.h).
#pragma once

#include <string>
#include <cstdint>
#include <string_view>
#include <vector>

namespace msxdump {

// The text as a quoted JSON string. Quote, backslash and control characters are escaped;
// U+2028 and U+2029 too, so the document is also safe as JavaScript. Bytes that are not
// well-formed UTF-8 (stray continuation bytes, overlong forms, surrogates, values past
// U+10FFFF, cut-off sequences) become U+FFFD, one per bad byte.
std::string json_string(std::string_view text);

// A file name as the members of an object: "key" with the name as json_string gives it
// and, only where the name is not well-formed UTF-8 (and json_string's U+FFFD would lose
// bytes), "key_hex" with its bytes in lower-case hex, from which a script opens the very
// file. No leading comma.
std::string json_name_members(std::string_view key, std::string_view name);

// The members of one JSON object, in the order given. The layout is the reader's
// convenience only: `lines` puts each member on a line of its own (indented two spaces),
// `spaced` keeps them on one line with a space after each comma and colon, and `compact`
// has no white space at all.
class JsonObject {
 public:
  enum class Layout { lines, spaced, compact };
  explicit JsonObject(Layout layout) : layout_(layout) {}

  // A member whose value is JSON already.
  JsonObject& raw(std::string_view name, std::string_view json);
  JsonObject& text(std::string_view name, std::string_view value) { return raw(name, json_string(value)); }
  JsonObject& number(std::string_view name, std::int64_t value);
  // A number with a fixed count of decimals ("4.391").
  JsonObject& fixed(std::string_view name, double value, int decimals);
  JsonObject& boolean(std::string_view name, bool value) { return raw(name, value ? "true" : "false"); }
  JsonObject& null(std::string_view name) { return raw(name, "null"); }

  std::string str() const;

 private:
  Layout layout_;
  std::string members_;
};

// A JSON array of items that are JSON already: on one line without white space, or with
// each item on a line of its own at `indent` spaces (the closing bracket two fewer).
std::string json_array(const std::vector<std::string>& items);
std::string json_array_lines(const std::vector<std::string>& items, int indent);

// A number with a fixed count of decimals, as the report writes durations and rates.
std::string fixed_number(double value, int decimals);

}  // namespace msxdump
