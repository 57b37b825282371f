// The XML reader over expat. Expat never reads an external DTD or entity unless asked
// to, and it is not asked: softwaredb.xml names its DTD, which is not needed to read it.
#include <expat.h>

#include <climits>
#include <cstdio>

#include "info/xml.h"

namespace msxdump::info {

namespace {

void XMLCALL on_start(void* user_data, const XML_Char* name, const XML_Char** attributes) {
  std::vector<XmlAttribute> list;
  for (const XML_Char** pair = attributes; pair[0] != nullptr; pair += 2) {
    list.push_back({pair[0], pair[1]});
  }
  static_cast<XmlHandler*>(user_data)->start_element(name, list);
}

void XMLCALL on_end(void* user_data, const XML_Char* name) {
  static_cast<XmlHandler*>(user_data)->end_element(name);
}

void XMLCALL on_text(void* user_data, const XML_Char* text, int length) {
  static_cast<XmlHandler*>(user_data)->text(std::string_view(text, static_cast<std::size_t>(length)));
}

}  // namespace

bool xml_parse(std::string_view document, XmlHandler& handler, std::string& error) {
  if (document.size() > static_cast<std::size_t>(INT_MAX)) {
    error = "the document is too large";
    return false;
  }
  XML_Parser parser = XML_ParserCreate(nullptr);
  if (parser == nullptr) {
    error = "the XML parser could not be created";
    return false;
  }
  XML_SetUserData(parser, &handler);
  XML_SetElementHandler(parser, on_start, on_end);
  XML_SetCharacterDataHandler(parser, on_text);
  const bool ok = XML_Parse(parser, document.data(), static_cast<int>(document.size()), 1) ==
                  XML_STATUS_OK;
  if (!ok) {
    char line[32];
    std::snprintf(line, sizeof line, "%lu", static_cast<unsigned long>(XML_GetCurrentLineNumber(parser)));
    error = std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " at line " + line;
  }
  XML_ParserFree(parser);
  return ok;
}

}  // namespace msxdump::info
