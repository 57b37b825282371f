// The strict JSON reader of json_read.h: a recursive descent over the text, depth-bounded.
#include "report/json_read.h"

#include <cstdint>

#include "host/shown_text.h"
#include "report/json.h"

namespace msxdump {

namespace {

// The writer nests three levels; anything far deeper is not a report.
constexpr int kMaxDepth = 32;


class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  bool document(JsonValue& root) {
    skip_space();
    if (!value(root, 0)) return false;
    skip_space();
    if (at_ < text_.size()) return fail("text after the document");
    return true;
  }

  std::string compact;
  std::string error;

 private:
  bool fail(const std::string& what) {
    if (error.empty()) error = what + " at byte " + std::to_string(at_);
    return false;
  }

  void skip_space() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) ++at_;
  }

  bool literal(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return fail("an unknown word");
    at_ += word.size();
    compact += word;
    return true;
  }

  bool value(JsonValue& out, int depth) {
    if (depth > kMaxDepth) return fail("nesting too deep");
    if (at_ >= text_.size()) return fail("the end of the text");
    const char c = text_[at_];
    if (c == '{') return object(out, depth);
    if (c == '[') return array(out, depth);
    if (c == '"') {
      out.kind = JsonValue::Kind::string;
      return string(out.text);
    }
    if (c == 't' || c == 'f') {
      out.kind = JsonValue::Kind::boolean;
      out.boolean = c == 't';
      return literal(c == 't' ? "true" : "false");
    }
    if (c == 'n') return literal("null");
    if (c == '-' || (c >= '0' && c <= '9')) return number(out);
    return fail("an unexpected character");
  }

  bool digits() {
    const std::size_t from = at_;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
    return at_ > from;
  }

  bool number(JsonValue& out) {
    const std::size_t from = at_;
    if (text_[at_] == '-') ++at_;
    if (at_ < text_.size() && text_[at_] == '0') {
      ++at_;
    } else if (!digits()) {
      return fail("a malformed number");
    }
    if (at_ < text_.size() && text_[at_] == '.') {
      ++at_;
      if (!digits()) return fail("a malformed number");
    }
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      ++at_;
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
      if (!digits()) return fail("a malformed number");
    }
    out.kind = JsonValue::Kind::number;
    out.text = std::string(text_.substr(from, at_ - from));
    compact += out.text;
    return true;
  }

  bool hex4(std::uint32_t& unit) {
    if (text_.size() - at_ < 4) return fail("a cut-off \\u escape");
    unit = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[at_++];
      unit <<= 4;
      if (c >= '0' && c <= '9') unit |= static_cast<std::uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') unit |= static_cast<std::uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') unit |= static_cast<std::uint32_t>(c - 'A' + 10);
      else return fail("a malformed \\u escape");
    }
    return true;
  }


  // One well-formed UTF-8 sequence starting at at_ (its first byte is 0x80 or above).
  bool utf8_sequence(std::string& out) {
    const std::size_t length = utf8_sequence_length(text_.substr(at_));
    if (length == 0) {
      // A lead byte whose sequence the text ends before is cut off; anything else is not UTF-8.
      const auto lead = static_cast<unsigned char>(text_[at_]);
      const std::size_t wanted = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
      return fail(wanted != 0 && lead <= 0xF4 && text_.size() - at_ < wanted ? "a cut-off UTF-8 sequence"
                                                                             : "a byte that is not UTF-8");
    }
    out.append(text_.substr(at_, length));
    at_ += length;
    return true;
  }

  bool string(std::string& out) {
    const std::size_t from = at_++;
    out.clear();
    while (true) {
      if (at_ >= text_.size()) return fail("an unterminated string");
      const unsigned char c = static_cast<unsigned char>(text_[at_]);
      if (c == '"') break;
      if (c < 0x20) return fail("a control character in a string");
      if (c >= 0x80) {
        if (!utf8_sequence(out)) return false;
        continue;
      }
      ++at_;
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      if (at_ >= text_.size()) return fail("an unterminated string");
      const char escape = text_[at_++];
      switch (escape) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          std::uint32_t unit = 0;
          if (!hex4(unit)) return false;
          if (unit >= 0xDC00 && unit <= 0xDFFF) return fail("a lone surrogate");
          if (unit >= 0xD800 && unit <= 0xDBFF) {
            std::uint32_t second = 0;
            if (text_.substr(at_, 2) != "\\u") return fail("a lone surrogate");
            at_ += 2;
            if (!hex4(second)) return false;
            if (second < 0xDC00 || second > 0xDFFF) return fail("a lone surrogate");
            unit = 0x10000 + ((unit - 0xD800) << 10) + (second - 0xDC00);
          }
          append_utf8(out, unit);
          break;
        }
        default: return fail("an unknown escape");
      }
    }
    ++at_;
    // Valid as it stands; U+2028 and U+2029 are escaped as in every document printed.
    for (std::size_t i = from; i < at_; ++i) {
      if (text_.substr(i, 3) == "\xE2\x80\xA8" || text_.substr(i, 3) == "\xE2\x80\xA9") {
        compact += text_[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
        i += 2;
      } else {
        compact += text_[i];
      }
    }
    return true;
  }

  bool array(JsonValue& out, int depth) {
    out.kind = JsonValue::Kind::array;
    ++at_;
    compact += '[';
    skip_space();
    if (at_ < text_.size() && text_[at_] == ']') {
      ++at_;
      compact += ']';
      return true;
    }
    while (true) {
      skip_space();
      out.items.emplace_back();
      if (!value(out.items.back(), depth + 1)) return false;
      skip_space();
      if (at_ >= text_.size()) return fail("the end of the text");
      const char c = text_[at_++];
      compact += c;
      if (c == ']') return true;
      if (c != ',') return fail("a missing comma");
    }
  }

  bool object(JsonValue& out, int depth) {
    out.kind = JsonValue::Kind::object;
    ++at_;
    compact += '{';
    skip_space();
    if (at_ < text_.size() && text_[at_] == '}') {
      ++at_;
      compact += '}';
      return true;
    }
    while (true) {
      skip_space();
      if (at_ >= text_.size() || text_[at_] != '"') return fail("a missing member name");
      std::string name;
      if (!string(name)) return false;
      // Two members of one name are read differently by different parsers: refused.
      if (out.member(name) != nullptr) return fail("a repeated member \"" + shown_text(name) + "\"");
      skip_space();
      if (at_ >= text_.size() || text_[at_] != ':') return fail("a missing colon");
      ++at_;
      compact += ':';
      skip_space();
      out.members.emplace_back(std::move(name), JsonValue{});
      if (!value(out.members.back().second, depth + 1)) return false;
      skip_space();
      if (at_ >= text_.size()) return fail("the end of the text");
      const char c = text_[at_++];
      compact += c;
      if (c == '}') return true;
      if (c != ',') return fail("a missing comma");
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

bool parse_json(std::string_view text, JsonValue& root, std::string& error, std::string* compact) {
  root = JsonValue{};
  Parser parser(text);
  if (!parser.document(root)) {
    error = parser.error;
    return false;
  }
  if (compact != nullptr) *compact = std::move(parser.compact);
  return true;
}

}  // namespace msxdump
