// A small strict JSON reader: the tree of one document, for the run report and for what
// msxdump-info prints with --json. Anything a conforming writer would not produce is
// refused (a repeated member, a byte that is not UTF-8, text after the document), so a
// damaged document is never half-read.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace msxdump {

struct JsonValue {
  // Declared, so that clang with libstdc++ does not ask whether a pair holding a JsonValue
  // can be built while JsonValue is still incomplete.
  JsonValue() = default;
  enum class Kind { null, boolean, number, string, array, object } kind = Kind::null;
  bool boolean = false;
  std::string text;  // a number as written, or a string decoded to UTF-8
  std::vector<std::pair<std::string, JsonValue>> members;
  std::vector<JsonValue> items;

  // The member of that name, or null (also for a value that is no object).
  const JsonValue* member(std::string_view name) const {
    for (const auto& [key, value] : members) {
      if (key == name) return &value;
    }
    return nullptr;
  }
};

// Reads text as one JSON document into root. False with error ("a missing comma at byte
// 12") when it is none. compact, when given, receives the document without its spaces.
bool parse_json(std::string_view text, JsonValue& root, std::string& error, std::string* compact = nullptr);

}  // namespace msxdump
