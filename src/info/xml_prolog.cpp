// What both XML readers refuse before they read: a document type declaration that
// declares entities. No ROM database declares one, and an internal entity used many
// times over is how a small file expands to gigabytes. Also the words of what both
// refuse while they read, a document nested too deep, so that the two say it alike.
#include <cstddef>
#include <string>

#include "info/xml.h"

namespace msxdump::info {

namespace {

std::size_t lines_before(std::string_view document, std::size_t at) {
  std::size_t line = 1;
  for (std::size_t i = 0; i < at && i < document.size(); ++i) line += document[i] == '\n' ? 1 : 0;
  return line;
}

// A document in UTF-16, either way round, with its byte order mark or without (its first
// character is then "<"), as ASCII: each unit outside ASCII becomes one "?" and line
// ends stay where they were. Empty for any other document.
std::string narrowed_utf16(std::string_view document) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(document[i]); };
  if (document.size() < 2) return {};
  const bool little = (byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == '<' && byte(1) == 0);
  const bool big = (byte(0) == 0xFE && byte(1) == 0xFF) || (byte(0) == 0 && byte(1) == '<');
  if (!little && !big) return {};
  std::string ascii;
  ascii.reserve(document.size() / 2);
  for (std::size_t i = 0; i + 1 < document.size(); i += 2) {
    const unsigned low = little ? byte(i) : byte(i + 1), high = little ? byte(i + 1) : byte(i);
    ascii += high == 0 && low < 0x80 ? static_cast<char>(low) : '?';
  }
  return ascii;
}

std::size_t declaration_line(std::string_view document);

}  // namespace

std::size_t xml_entity_declaration_line(std::string_view document) {
  const std::string ascii = narrowed_utf16(document);
  return declaration_line(ascii.empty() ? document : std::string_view(ascii));
}

namespace {

std::size_t declaration_line(std::string_view document) {
  // The prolog only: comments, processing instructions and the document type
  // declaration, up to the root element. Inside the declaration, quoted text and
  // comments are passed over, so a "<!ENTITY" in them is none and a ">" in them ends
  // nothing.
  std::size_t at = 0;
  while ((at = document.find('<', at)) != std::string_view::npos) {
    const std::string_view rest = document.substr(at);
    if (rest.starts_with("<!--")) {
      const std::size_t end = document.find("-->", at + 4);
      if (end == std::string_view::npos) return 0;
      at = end + 3;
    } else if (rest.starts_with("<?")) {
      const std::size_t end = document.find("?>", at + 2);
      if (end == std::string_view::npos) return 0;
      at = end + 2;
    } else if (rest.starts_with("<!DOCTYPE")) {
      int brackets = 0;
      for (at += 9; at < document.size(); ++at) {
        const char c = document[at];
        if (c == '"' || c == '\'') {
          const std::size_t end = document.find(c, at + 1);
          if (end == std::string_view::npos) return 0;
          at = end;
        } else if (document.substr(at).starts_with("<!--")) {
          const std::size_t end = document.find("-->", at + 4);
          if (end == std::string_view::npos) return 0;
          at = end + 2;
        } else if (document.substr(at).starts_with("<?")) {
          const std::size_t end = document.find("?>", at + 2);
          if (end == std::string_view::npos) return 0;
          at = end + 1;
        } else if (document.substr(at).starts_with("<!ENTITY")) {
          return lines_before(document, at);
        } else if (c == '[') {
          ++brackets;
        } else if (c == ']') {
          --brackets;
        } else if (c == '>' && brackets <= 0) {
          break;
        }
      }
      ++at;
    } else {
      return 0;  // the root element: the prolog is over
    }
  }
  return 0;
}

}  // namespace

std::string xml_entities_message(std::size_t line) {
  return "the document type declaration declares entities, which no ROM database does, at line " +
         std::to_string(line);
}

std::string xml_depth_message() { return "elements nest more than " + std::to_string(kMaxXmlDepth) + " deep"; }

}  // namespace msxdump::info
