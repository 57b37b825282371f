// A streaming XML reader for msxdump-info, from a maintained parser that the build
// chooses. Names, attribute values and text arrive as UTF-8 with the predefined entities
// and character references resolved. A document type declaration is allowed, but no
// external file is ever fetched and one that declares entities is refused.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace msxdump::info {

struct XmlAttribute {
  std::string name;
  std::string value;
};

// The value of the attribute called name; empty when the element has none.
inline std::string xml_attribute(const std::vector<XmlAttribute>& attributes, std::string_view name) {
  for (const auto& a : attributes) {
    if (a.name == name) return a.value;
  }
  return {};
}

class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  virtual void start_element(std::string_view name, const std::vector<XmlAttribute>& attributes) = 0;
  virtual void end_element(std::string_view name) = 0;
  // Character data, possibly in several pieces for one run of text.
  virtual void text(std::string_view utf8) = 0;
};

// Deeper than any ROM database nests (softwaredb.xml, MAME's lists and DAT files reach
// four or five levels). A parser keeps a record per open element, so a document nested
// millions deep would otherwise take hundreds of MB; past this depth it is refused.
constexpr long kMaxXmlDepth = 256;

// "elements nest more than 256 deep", the reason a document too deep is refused for.
std::string xml_depth_message();

// The line of the first entity declaration in the document's type declaration, 0 when
// it declares none. Both readers refuse such a document (xml_entities_message) before
// they read it: entities used over and over expand a file of kilobytes to gigabytes,
// and no ROM database declares any. A document in UTF-16 is looked at as one in ASCII
// would be.
std::size_t xml_entity_declaration_line(std::string_view document);
std::string xml_entities_message(std::size_t line);

// Parses a whole document held in memory. On a malformed document, one that nests
// deeper than kMaxXmlDepth or one that declares entities, returns false with a one-line reason (with its line number)
// in error; events before the fault were delivered.
bool xml_parse(std::string_view document, XmlHandler& handler, std::string& error);

}  // namespace msxdump::info
