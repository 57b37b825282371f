// A small strict JSON reader for msxdump's run report: it builds a tree of the document,
// keeps a compact copy of it to print beside the identification, and takes the image's
// fields and the exit status from it. Anything a conforming writer would not produce is
// refused, so a damaged report is never half-read.
#include "info/run_report_file.h"

#include <memory>
#include <utility>
#include <vector>

namespace msxdump::info {

namespace {

// The writer nests three levels; anything far deeper is not a report.
constexpr int kMaxDepth = 32;

// One node of the document tree. Which of the other fields means something depends on kind; a
// fresh node is a JSON null.
struct Value {
  // Declared, so that clang with libstdc++ does not ask whether a pair holding a Value
  // can be built while Value is still incomplete.
  Value() = default;
  enum class Kind { null, boolean, number, string, array, object } kind = Kind::null;
  bool boolean = false;
  std::string text;  // a number as written, or a string decoded to UTF-8
  std::vector<std::pair<std::string, Value>> members;
  std::vector<Value> items;

  // Null means that there is no such member, which differs from a member whose value is a JSON
  // null. The pointer leads into members and holds until that vector changes.
  const Value* member(std::string_view name) const {
    for (const auto& [key, value] : members) {
      if (key == name) return &value;
    }
    return nullptr;
  }
};

// A recursive-descent parser with one method per construct. Each starts with at_ on the first byte
// of its construct and, on success, leaves it just past the last, having added the construct to
// compact. After a false return the parser is of no further use except for its error.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  // Takes exactly one value with optional white space around it. Empty text fails as "the end of
  // the text at byte 0".
  bool document(Value& root) {
    skip_space();
    if (!value(root, 0)) return false;
    skip_space();
    if (at_ < text_.size()) return fail("text after the document");
    return true;
  }

  // Grows while parsing, so after a failure it holds a fragment: use it only when document() has
  // returned true.
  std::string compact;
  std::string error;

 private:
  // Always returns false, so that a caller can fail and return in one statement. The first error
  // is kept. The position is where reading stopped, which may be just past the culprit: "[1 2]"
  // gives "a missing comma at byte 4".
  bool fail(const std::string& what) {
    if (error.empty()) error = what + " at byte " + std::to_string(at_);
    return false;
  }

  // White space is skipped without being copied, which is what makes the copy compact.
  void skip_space() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) ++at_;
  }

  // Compares only as many bytes as the word has. "nullx" passes here, and its "x" is then refused
  // by the caller as a missing comma or as text after the document.
  bool literal(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return fail("an unknown word");
    at_ += word.size();
    compact += word;
    return true;
  }

  bool value(Value& out, int depth) {
    // The root has depth 0 and each array or object passes on one more, so the recursion, and with
    // it the use of the stack, stays bounded whatever the text holds.
    if (depth > kMaxDepth) return fail("nesting too deep");
    if (at_ >= text_.size()) return fail("the end of the text");
    const char c = text_[at_];
    if (c == '{') return object(out, depth);
    if (c == '[') return array(out, depth);
    if (c == '"') {
      out.kind = Value::Kind::string;
      return string(out.text);
    }
    if (c == 't' || c == 'f') {
      out.kind = Value::Kind::boolean;
      out.boolean = c == 't';
      return literal(c == 't' ? "true" : "false");
    }
    // Sets no kind, because a new Value is null already.
    if (c == 'n') return literal("null");
    if (c == '-' || (c >= '0' && c <= '9')) return number(out);
    return fail("an unexpected character");
  }

  // Moves past a run of digits, and returns false when there was not even one.
  bool digits() {
    const std::size_t from = at_;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
    return at_ > from;
  }

  // Checks the number against JSON's grammar but keeps it as text, so no digit is lost to rounding
  // in the tree or in the compact copy.
  bool number(Value& out) {
    const std::size_t from = at_;
    if (text_[at_] == '-') ++at_;
    // A leading zero stands alone: of "012" only the 0 is taken, and the caller then refuses the 1
    // that follows.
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
    out.kind = Value::Kind::number;
    out.text = std::string(text_.substr(from, at_ - from));
    compact += out.text;
    return true;
  }

  // Reads exactly four digits of either case, the highest first: "00e9" builds up 0, 0, 0xE, 0xE9.
  // The subtraction cannot wrap, because at_ never passes the end of the text.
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

  // Expects a code point up to 0x10FFFF that is not a surrogate, which string() makes sure of. For
  // example 0xE9 becomes the two bytes 0xC3 0xA9.
  static void append_utf8(std::string& out, std::uint32_t code) {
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

  // One well-formed UTF-8 sequence starting at at_ (its first byte is 0x80 or above).
  bool utf8_sequence(std::string& out) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text_[i]); };
    const unsigned char lead = byte(at_);
    std::size_t length = 0;
    // Four lead bytes narrow this range. After 0xE0 and 0xF0 a low second byte would be an
    // overlong form, after 0xED a high one would be a surrogate, and after 0xF4 a high one would
    // lie beyond U+10FFFF. Leads 0xC0, 0xC1 and those above 0xF4 match no branch.
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3, low = lead == 0xE0 ? 0xA0 : 0x80, high = lead == 0xED ? 0x9F : 0xBF;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4, low = lead == 0xF0 ? 0x90 : 0x80, high = lead == 0xF4 ? 0x8F : 0xBF;
    else return fail("a byte that is not UTF-8");
    // Checked before the loop, which reads the following bytes without testing for the end.
    if (text_.size() - at_ < length) return fail("a cut-off UTF-8 sequence");
    for (std::size_t i = 1; i < length; ++i) {
      const unsigned char b = byte(at_ + i);
      if (b < (i == 1 ? low : 0x80) || b > (i == 1 ? high : 0xBF)) return fail("a byte that is not UTF-8");
    }
    out.append(text_.substr(at_, length));
    at_ += length;
    return true;
  }

  // Decodes into out for comparing and using, while compact gets the source spelling with its
  // quotes and escapes. Member names pass through here as well as string values.
  bool string(std::string& out) {
    // Remembers the opening quote, so that the copy made at the end includes it.
    const std::size_t from = at_++;
    out.clear();
    while (true) {
      if (at_ >= text_.size()) return fail("an unterminated string");
      const unsigned char c = static_cast<unsigned char>(text_[at_]);
      // Leaves at_ on the closing quote, which is stepped over after the loop. An escaped quote
      // never gets here, since the escape branch consumes it together with its backslash.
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
          // The second half of a pair can be valid only right after a first half, and that case is
          // consumed below, so one met here stands alone.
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
        // With the loop's own step this passes all three bytes of the character just replaced.
        i += 2;
      } else {
        compact += text_[i];
      }
    }
    return true;
  }

  // The empty array is settled before the loop, so inside it a value must follow each comma:
  // "[1,]" is refused at the bracket.
  bool array(Value& out, int depth) {
    out.kind = Value::Kind::array;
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
      // The element is added first and parsed in place. The reference stays good, because the
      // nested call adds to the element's own vectors and not to this one.
      out.items.emplace_back();
      if (!value(out.items.back(), depth + 1)) return false;
      skip_space();
      if (at_ >= text_.size()) return fail("the end of the text");
      const char c = text_[at_++];
      // Copied before it is checked; a wrong character does no harm, since the failure makes the
      // whole copy void.
      compact += c;
      if (c == ']') return true;
      if (c != ',') return fail("a missing comma");
    }
  }

  // Members keep the order of the document. As with arrays, a comma before the closing brace is
  // refused, here as a missing member name.
  bool object(Value& out, int depth) {
    out.kind = Value::Kind::object;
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
      if (out.member(name) != nullptr) return fail("a repeated member \"" + name + "\"");
      skip_space();
      if (at_ >= text_.size() || text_[at_] != ':') return fail("a missing colon");
      ++at_;
      compact += ':';
      skip_space();
      // The name is moved away only after the test for a repeat has used it. The value is then
      // parsed straight into its place in the tree.
      out.members.emplace_back(std::move(name), Value{});
      if (!value(out.members.back().second, depth + 1)) return false;
      skip_space();
      if (at_ >= text_.size()) return fail("the end of the text");
      const char c = text_[at_++];
      compact += c;
      if (c == '}') return true;
      if (c != ',') return fail("a missing comma");
    }
  }

  // A view, not a copy: the caller's text must live as long as the parser. at_ may reach its size
  // but never exceed it, or substr would throw and the subtractions of lengths would wrap.
  std::string_view text_;
  std::size_t at_ = 0;
};

// Accepts one letter case only, chosen by upper, and exactly the given length, so an empty or
// shortened checksum fails.
bool is_hex(const std::string& text, std::size_t length, bool upper) {
  if (text.size() != length) return false;
  for (char c : text) {
    const bool digit = c >= '0' && c <= '9';
    const bool letter = upper ? (c >= 'A' && c <= 'F') : (c >= 'a' && c <= 'f');
    if (!digit && !letter) return false;
  }
  return true;
}

// A whole number from 0 to max, written as plain digits.
bool whole_number(const Value* value, std::uint64_t max, std::uint64_t& out) {
  // A null pointer is accepted as input, so the result of member() can be passed in unchecked. Ten
  // digits are enough for 4294967295 and can never overflow 64 bits. A sign, a fraction or an
  // exponent is refused, so "1e3" fails although it is valid JSON.
  if (value == nullptr || value->kind != Value::Kind::number || value->text.empty() || value->text.size() > 10) return false;
  out = 0;
  for (char c : value->text) {
    if (c < '0' || c > '9') return false;
    out = out * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return out <= max;
}

}  // namespace

// The fields are filled as they are checked, so after a false return the report may be half filled
// and must not be used. The error is worded to follow the file's name.
bool parse_run_report(std::string_view text, RunReportFile& report, std::string& error) {
  report = RunReportFile{};
  Parser parser(text);
  Value root;
  if (!parser.document(root)) {
    error = "is not valid JSON: " + parser.error;
    return false;
  }
  const auto refuse = [&](const char* what) {
    error = std::string("is not an msxdump report: ") + what;
    return false;
  };
  if (root.kind != Value::Kind::object) return refuse("it is not a JSON object");
  const Value* tool = root.member("tool");
  if (tool == nullptr || tool->kind != Value::Kind::string || tool->text != "msxdump") return refuse("its \"tool\" is not \"msxdump\"");

  const Value* exit = root.member("exit");
  // Stays null when exit is missing or not an object, which whole_number refuses. Passing that
  // test therefore proves that exit may be dereferenced for the meaning below.
  const Value* status = exit != nullptr && exit->kind == Value::Kind::object ? exit->member("status") : nullptr;
  std::uint64_t number = 0;
  if (!whole_number(status, 255, number)) return refuse("\"exit.status\" is missing or not a status");
  report.exit_status = static_cast<int>(number);
  const Value* meaning = exit->member("meaning");
  if (meaning == nullptr || meaning->kind != Value::Kind::string) return refuse("\"exit.meaning\" is missing or not a string");
  report.exit_meaning = meaning->text;

  const Value* image = root.member("image");
  if (image == nullptr) return refuse("it has no \"image\"");
  // A run may have left no image. The report is then valid with has_image false, and the image
  // fields keep their defaults.
  if (image->kind == Value::Kind::null) {
    report.compact = std::move(parser.compact);
    return true;
  }
  if (image->kind != Value::Kind::object) return refuse("\"image\" is neither an object nor null");
  report.has_image = true;
  const Value* path = image->member("path");
  if (path == nullptr || (path->kind != Value::Kind::string && path->kind != Value::Kind::null)) {
    return refuse("\"image.path\" is missing or not a string");
  }
  if (path->kind == Value::Kind::string) {
    if (path->text.empty() || path->text.find('\0') != std::string::npos) return refuse("\"image.path\" is not a file name");
    report.image_path = path->text;
  }
  if (!whole_number(image->member("size"), 0xFFFFFFFFu, number)) return refuse("\"image.size\" is missing or not a size");
  report.image_size = static_cast<std::uint32_t>(number);
  // An image that is nowhere has no checksums in the report.
  const Value* crc = image->member("crc32");
  if (crc == nullptr || (crc->kind != Value::Kind::null &&
                         (crc->kind != Value::Kind::string || !is_hex(crc->text, 8, true)))) {
    return refuse("\"image.crc32\" is neither eight upper-case hex digits nor null");
  }
  // stoul cannot throw here: is_hex has just vouched for eight hex digits, which also fit in 32
  // bits. With a null checksum the field keeps its default.
  if (crc->kind == Value::Kind::string) report.image_crc32 = static_cast<std::uint32_t>(std::stoul(crc->text, nullptr, 16));
  const Value* sha1 = image->member("sha1");
  if (sha1 == nullptr || (sha1->kind != Value::Kind::null &&
                          (sha1->kind != Value::Kind::string || !is_hex(sha1->text, 40, false)))) {
    return refuse("\"image.sha1\" is neither forty lower-case hex digits nor null");
  }
  if (sha1->kind == Value::Kind::string) report.image_sha1 = sha1->text;
  // Handed over last, so a report that was refused for its contents leaves compact empty.
  report.compact = std::move(parser.compact);
  return true;
}

// Resolves the image's path against the folder of the report and not the current folder, so the
// two files can be moved together. It works on the text alone and does not look at the disk.
std::string image_path_beside(const std::string& report_path, const std::string& image_path) {
  const auto separator = [](char c) { return c == '/' || c == '\\'; };
  // Without this, an empty path would turn into the report's folder.
  if (image_path.empty()) return image_path;
  // Absolute: from the root (/x, \x, \\server\x) or a drive (C:...). A bare "C:x" is
  // relative to that drive's folder, never to the report's, so it is left as it is too.
  const bool absolute = separator(image_path.front()) ||
                        (image_path.size() >= 2 && image_path[1] == ':' &&
                         ((image_path[0] >= 'A' && image_path[0] <= 'Z') || (image_path[0] >= 'a' && image_path[0] <= 'z')));
  if (absolute) return image_path;
  // Walks back to just after the last separator: "out/run.json" with "game.rom" gives
  // "out/game.rom". Without a separator end reaches 0, and the image path comes back unchanged.
  std::size_t end = report_path.size();
  while (end > 0 && !separator(report_path[end - 1])) --end;
  return report_path.substr(0, end) + image_path;
}

}  // namespace msxdump::info
