// The XML reader over expat. Expat never reads an external DTD or entity unless asked
// to, and it is not asked: softwaredb.xml names its DTD, which is not needed to read it.
// A declaration of an entity stops the reader before the entity can be used.
// A document nested too deep is stopped at its first element past the limit.
#include <expat.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>

#include "info/xml.h"

namespace msxdump::info {

namespace {

struct Reading {
  XmlHandler& handler;
  XML_Parser parser;
  long depth = 0;
  bool too_deep = false;
  unsigned long entity_line = 0;  // where an entity is declared, which stops the parse
};

// The scan before the parse finds these; this is the second guard, before any entity is
// used, for a document in an encoding the scan cannot read.
void XMLCALL on_entity(void* user_data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                       const XML_Char*, const XML_Char*, const XML_Char*) {
  auto& reading = *static_cast<Reading*>(user_data);
  reading.entity_line = static_cast<unsigned long>(XML_GetCurrentLineNumber(reading.parser));
  XML_StopParser(reading.parser, XML_FALSE);
}

void XMLCALL on_start(void* user_data, const XML_Char* name, const XML_Char** attributes) {
  auto& reading = *static_cast<Reading*>(user_data);
  if (++reading.depth > kMaxXmlDepth) {
    reading.too_deep = true;
    XML_StopParser(reading.parser, XML_FALSE);
    return;
  }
  std::vector<XmlAttribute> list;
  for (const XML_Char** pair = attributes; pair[0] != nullptr; pair += 2) {
    list.push_back({pair[0], pair[1]});
  }
  reading.handler.start_element(name, list);
}

void XMLCALL on_end(void* user_data, const XML_Char* name) {
  auto& reading = *static_cast<Reading*>(user_data);
  --reading.depth;
  reading.handler.end_element(name);
}

void XMLCALL on_text(void* user_data, const XML_Char* text, int length) {
  static_cast<Reading*>(user_data)->handler.text(std::string_view(text, static_cast<std::size_t>(length)));
}

// Fed in pieces, expat copies only a piece at a time, not the whole document.
constexpr std::size_t kPiece = 1024 * 1024;

}  // namespace

bool xml_parse(std::string_view document, XmlHandler& handler, std::string& error) {
  if (document.size() > static_cast<std::size_t>(INT_MAX)) {
    error = "the document is too large";
    return false;
  }
  if (const std::size_t line = xml_entity_declaration_line(document)) {
    error = xml_entities_message(line);
    return false;
  }
  XML_Parser parser = XML_ParserCreate(nullptr);
  if (parser == nullptr) {
    error = "the XML parser could not be created";
    return false;
  }
  Reading reading{handler, parser};
  XML_SetUserData(parser, &reading);
  XML_SetElementHandler(parser, on_start, on_end);
  XML_SetCharacterDataHandler(parser, on_text);
  XML_SetEntityDeclHandler(parser, on_entity);
  bool ok = true;
  for (std::size_t at = 0; ok;) {
    const std::size_t length = std::min(kPiece, document.size() - at);
    const bool last = at + length == document.size();
    ok = XML_Parse(parser, document.data() + at, static_cast<int>(length), last ? 1 : 0) == XML_STATUS_OK;
    at += length;
    if (last) break;
  }
  if (!ok && reading.entity_line != 0) {
    error = xml_entities_message(reading.entity_line);
  } else if (!ok) {
    char line[32];
    std::snprintf(line, sizeof line, "%lu", static_cast<unsigned long>(XML_GetCurrentLineNumber(parser)));
    error = (reading.too_deep ? xml_depth_message() : std::string(XML_ErrorString(XML_GetErrorCode(parser)))) +
            " at line " + line;
  }
  XML_ParserFree(parser);
  return ok;
}

}  // namespace msxdump::info
