// What both XML readers refuse before they read: a document type declaration that
// declares entities. No ROM database declares one, and an internal entity used many
// times over is how a small file expands to gigabytes.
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

}  // namespace

std::size_t xml_entity_declaration_line(std::string_view document) {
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

std::string xml_entities_message(std::size_t line) {
  return "the document type declaration declares entities, which no ROM database does, at line " +
         std::to_string(line);
}

}  // namespace msxdump::info
