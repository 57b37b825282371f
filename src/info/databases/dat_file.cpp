// Reading DAT files: Logiqx XML through the XML reader, clrmamepro text with a small
// tokenizer of its own (words, quoted strings and parentheses).
#include "info/databases/dat_file.h"

#include <algorithm>
#include <cstdlib>

#include "host/shown_text.h"
#include "info/analysis/crc32_hex.h"
#include "info/xml.h"

namespace msxdump::info {

namespace {

// What one <rom> or rom ( ... ) gives, before it knows its game.
struct RomFields {
  std::string size, crc, sha1, status;
  std::string name;  // the ROM's file name
};

// Adds a ROM with a SHA-1 or a CRC-32 (a DAT may give only the latter); one with
// neither, or marked nodump, is no dump.
void add_rom(SoftwareDatabase& dat, const std::string& game, const RomFields& fields) {
  RomEntry rom;
  rom.database = DatabaseKind::dat;
  rom.title = game;
  rom.list_name = rom.title;  // one text, held twice
  rom.file_name = fields.name;
  rom.status = fields.status;
  if (rom.status == "nodump") return;
  rom.has_sha1 = sha1_from_hex(fields.sha1, rom.hash);
  rom.has_crc32 = crc32_from_hex(fields.crc, rom.crc32);
  if (!rom.has_sha1 && !rom.has_crc32) {
    ++dat.skipped;
    return;
  }
  std::uint64_t size = 0;
  if (!fields.size.empty() && !read_size(fields.size, size)) {
    dat.left_out.push_back("game " + quoted_for_reason(game) + ": a ROM's size, " + quoted_for_reason(fields.size) +
                           ", is not a number up to 64 MiB");
    return;
  }
  rom.size = static_cast<std::uint32_t>(size);
  dat.roms.push_back(std::move(rom));
}

class LogiqxReader : public XmlHandler {
 public:
  explicit LogiqxReader(SoftwareDatabase& dat) : dat_(dat) {}

  bool saw_datafile = false;
  std::string header_name;

  void start_element(std::string_view name, const std::vector<XmlAttribute>& attributes) override {
    text_.clear();
    if (name == "datafile") saw_datafile = true;
    if (name == "header") in_header_ = true;
    if (name == "game" || name == "machine") game_ = xml_attribute(attributes, "name");
    if (name == "rom") {
      add_rom(dat_, game_, {xml_attribute(attributes, "size"), xml_attribute(attributes, "crc"),
                            xml_attribute(attributes, "sha1"), xml_attribute(attributes, "status"),
                            xml_attribute(attributes, "name")});
    }
  }

  void text(std::string_view utf8) override { text_ += utf8; }

  void end_element(std::string_view name) override {
    if (name == "name" && in_header_) header_name = text_;
    if (name == "header") in_header_ = false;
    text_.clear();
  }

 private:
  SoftwareDatabase& dat_;
  std::string text_;
  std::string game_;
  bool in_header_ = false;
};

// clrmamepro's text: a token is "(", ")", a quoted string (no escapes) or a run of
// characters up to white space or a parenthesis.
class Tokens {
 public:
  explicit Tokens(std::string_view text) : text_(text) {}

  // False at the end of the text. quoted tells a quoted "(" from the parenthesis.
  bool next(std::string& token, bool& quoted) {
    while (pos_ < text_.size() && static_cast<unsigned char>(text_[pos_]) <= ' ') ++pos_;
    if (pos_ >= text_.size()) return false;
    quoted = text_[pos_] == '"';
    if (quoted) {
      const std::size_t end = text_.find('"', pos_ + 1);
      const std::size_t stop = end == std::string_view::npos ? text_.size() : end;
      token = std::string(text_.substr(pos_ + 1, stop - pos_ - 1));
      pos_ = end == std::string_view::npos ? text_.size() : end + 1;
      return true;
    }
    if (text_[pos_] == '(' || text_[pos_] == ')') {
      token = std::string(1, text_[pos_++]);
      return true;
    }
    const std::size_t start = pos_;
    while (pos_ < text_.size() && static_cast<unsigned char>(text_[pos_]) > ' ' && text_[pos_] != '(' &&
           text_[pos_] != ')') {
      ++pos_;
    }
    token = std::string(text_.substr(start, pos_ - start));
    return true;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// One parenthesised block as key and value pairs; a value that is itself a block comes
// back in blocks, keyed the same way. Flags without values ("baddump") count as keys.
struct Block {
  // Declared, so that clang with libstdc++ does not ask whether a pair holding a Block
  // can be built while Block is still incomplete.
  Block() = default;
  std::vector<std::pair<std::string, std::string>> values;
  std::vector<std::pair<std::string, Block>> blocks;

  std::string value(std::string_view key) const {
    for (const auto& [k, v] : values) {
      if (k == key) return v;
    }
    return {};
  }
};

// Reads up to the block's closing parenthesis; false when the text ends first or a
// value is missing. depth guards against text built to nest without end.
bool read_block(Tokens& tokens, Block& block, int depth) {
  if (depth > 16) return false;
  std::string key, token;
  bool quoted = false;
  while (tokens.next(key, quoted)) {
    if (key == ")" && !quoted) return true;
    if (!tokens.next(token, quoted)) return false;
    if (token == "(" && !quoted) {
      Block inner;
      if (!read_block(tokens, inner, depth + 1)) return false;
      block.blocks.emplace_back(key, std::move(inner));
    } else if (token == ")" && !quoted) {
      block.values.emplace_back(key, "");  // a last flag with no value
      return true;
    } else {
      block.values.emplace_back(key, token);
    }
  }
  return false;
}

// A block's word as the one-line reason quotes it: a quoted word that runs on past its
// line (a quote left open) would otherwise bring the rest of the file into the message.
std::string word_for_reason(const std::string& word) {
  constexpr std::size_t kMaxShown = 64;
  std::size_t end = 0;
  while (end < word.size() && end < kMaxShown && static_cast<unsigned char>(word[end]) >= ' ') ++end;
  // Never through the middle of a UTF-8 sequence.
  if (end < word.size()) {
    while (end > 0 && (static_cast<unsigned char>(word[end]) & 0xC0) == 0x80) --end;
  }
  return end < word.size() ? word.substr(0, end) + "..." : word;
}

bool parse_clrmamepro(std::string_view text, SoftwareDatabase& dat, std::string& name, std::string& error) {
  Tokens tokens(text);
  std::string kind, open;
  bool quoted = false;
  while (tokens.next(kind, quoted)) {
    Block block;
    if (!tokens.next(open, quoted) || open != "(" || quoted || !read_block(tokens, block, 0)) {
      error = "it is neither a Logiqx XML nor a clrmamepro DAT file (a block \"" + word_for_reason(kind) +
              "\" is not closed)";
      return false;
    }
    if (kind == "clrmamepro") name = block.value("name");
    if (kind != "game" && kind != "machine" && kind != "resource") continue;
    const std::string game = block.value("name");
    for (const auto& [key, rom] : block.blocks) {
      if (key != "rom") continue;
      std::string status = rom.value("status");
      if (status.empty()) status = rom.value("flags");
      for (const auto& [flag, value] : rom.values) {
        if (value.empty() && (flag == "baddump" || flag == "nodump")) status = flag;
      }
      add_rom(dat, game, {rom.value("size"), rom.value("crc"), rom.value("sha1"), status, rom.value("name")});
    }
  }
  return true;
}


constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";


// UTF-16 after its byte order mark, as UTF-8. A lone surrogate half or a last odd byte
// becomes U+FFFD: the text is kept, and the reader sees well-formed UTF-8.
std::string utf8_from_utf16(std::string_view bytes, bool big_endian) {
  std::string out;
  out.reserve(bytes.size() / 2 + bytes.size() / 8);
  const auto unit = [&](std::size_t i) {
    const auto first = static_cast<std::uint8_t>(bytes[i]), second = static_cast<std::uint8_t>(bytes[i + 1]);
    return static_cast<std::uint32_t>(big_endian ? (first << 8) | second : (second << 8) | first);
  };
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    std::uint32_t code = unit(i);
    if (code >= 0xD800 && code <= 0xDBFF && i + 3 < bytes.size() && unit(i + 2) >= 0xDC00 && unit(i + 2) <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
      i += 2;
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      code = 0xFFFD;
    }
    append_utf8(out, code);
  }
  if (bytes.size() % 2 != 0) append_utf8(out, 0xFFFD);
  return out;
}

// Windows-1252 as UTF-8: Latin-1 but for 0x80-0x9F, where it has the euro sign, curly
// quotes and a few letters. The five bytes it leaves unassigned become the C1 controls
// of their value, as Windows maps them, and are shown escaped.
std::string utf8_from_windows_1252(std::string_view bytes) {
  static constexpr std::uint16_t kHigh[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (const char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    append_utf8(out, byte >= 0x80 && byte <= 0x9F ? kHigh[byte - 0x80] : byte);
  }
  return out;
}

// The XML declaration of a document that is UTF-8 now says so, whatever it said. Its
// line ends stay, so that the reader's line numbers do too.
std::string declared_utf8(std::string text) {
  if (!text.starts_with("<?xml")) return text;
  const std::size_t end = text.find("?>");
  if (end == std::string::npos) return text;
  std::string line_ends;
  for (std::size_t i = 0; i < end; ++i) {
    if (text[i] == '\n') line_ends += '\n';
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + line_ends + text.substr(end + 2);
}

// An XML declaration that names an encoding, such as ISO-8859-1.
bool declares_encoding(std::string_view text) {
  if (text.substr(0, 5) != "<?xml") return false;
  const std::size_t end = text.find("?>");
  return text.substr(0, end).find("encoding") != std::string_view::npos;
}

}  // namespace

bool parse_dat_file(std::string_view file, SoftwareDatabase& dat, std::string& name, std::string& error) {
  SoftwareDatabase result;
  name.clear();
  // UTF-16 with its byte order mark, as Windows tools write, is read as UTF-8.
  std::string converted;
  if (file.starts_with("\xFF\xFE") || file.starts_with("\xFE\xFF")) {
    converted = declared_utf8(utf8_from_utf16(file.substr(2), file[0] == '\xFE'));
  }
  const std::string_view text = converted.empty() ? file : std::string_view(converted);
  // A byte order mark is no part of the text: clrmamepro's first word comes after it.
  const std::string_view body = text.substr(0, kByteOrderMark.size()) == kByteOrderMark ? text.substr(kByteOrderMark.size()) : text;
  const std::size_t first = body.find_first_not_of(" \t\r\n");
  if (first != std::string_view::npos && body[first] == '<') {
    // XML without a declared encoding is UTF-8. A Latin-1 file that does not say so is
    // refused here, the same on every back end: some readers fail on its first accent,
    // others would take it in and garble its names.
    if (!declares_encoding(body.substr(first)) && !is_utf8_text(text)) {
      error = "it is not UTF-8 and its XML declaration names no encoding "
              "(for Latin-1: <?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>)";
      return false;
    }
    LogiqxReader reader(result);
    if (!xml_parse(text, reader, error)) return false;
    if (!reader.saw_datafile) {
      error = "it is XML but not a Logiqx DAT file (no <datafile>)";
      return false;
    }
    name = reader.header_name;
  } else {
    // Not UTF-8, a clrmamepro file is Windows-1252, as the tools that write them on
    // Windows write it; every byte is a character there, so nothing is refused for it.
    const bool utf8 = is_utf8_text(body);
    const std::string converted_1252 = utf8 ? std::string() : utf8_from_windows_1252(body);
    if (!parse_clrmamepro(utf8 ? body : std::string_view(converted_1252), result, name, error)) return false;
  }
  if (result.roms.empty()) {
    error = "it lists no ROM with a SHA-1 or CRC-32";
    return false;
  }
  sort_by_hash(result.roms);
  dat = std::move(result);
  return true;
}

}  // namespace msxdump::info
