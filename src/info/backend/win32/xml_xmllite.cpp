// The XML reader over the system's XmlLite. mingw-w64 ships no import library for
// xmllite.dll, so CreateXmlReader is taken from the copy in the system folder at run
// time (never from the current or the program's folder). Document type declarations
// are parsed, as softwaredb.xml has one; XmlLite resolves no external DTD by itself, and
// one that declares entities is refused before the reader starts.
#include <windows.h>
#include <shlwapi.h>
#include <xmllite.h>

#include <cstdio>
#include <string>

#include "info/xml.h"

namespace msxdump::info {

namespace {

using CreateXmlReaderFunction = HRESULT(WINAPI*)(REFIID, void**, IMalloc*);

CreateXmlReaderFunction reader_factory() {
  static const CreateXmlReaderFunction factory = [] {
    HMODULE module = LoadLibraryExW(L"xmllite.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) return CreateXmlReaderFunction{};
    return reinterpret_cast<CreateXmlReaderFunction>(
        reinterpret_cast<void*>(GetProcAddress(module, "CreateXmlReader")));
  }();
  return factory;
}

template <typename T>
struct ComReference {
  T* pointer = nullptr;
  ~ComReference() {
    if (pointer != nullptr) pointer->Release();
  }
};

std::string to_utf8(const WCHAR* text, UINT length) {
  if (text == nullptr || length == 0) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0,
                                       nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) {
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), utf8.data(), size, nullptr,
                        nullptr);
  }
  return utf8;
}

std::string local_name(IXmlReader* reader) {
  const WCHAR* name = nullptr;
  UINT length = 0;
  return SUCCEEDED(reader->GetLocalName(&name, &length)) ? to_utf8(name, length) : std::string();
}

std::string current_value(IXmlReader* reader) {
  const WCHAR* value = nullptr;
  UINT length = 0;
  return SUCCEEDED(reader->GetValue(&value, &length)) ? to_utf8(value, length) : std::string();
}

// The element under the reader with its attributes; an empty element also ends here,
// as XmlLite reports no end node for it.
void deliver_element(IXmlReader* reader, XmlHandler& handler) {
  const std::string name = local_name(reader);
  const bool empty = reader->IsEmptyElement() != FALSE;
  std::vector<XmlAttribute> attributes;
  for (HRESULT hr = reader->MoveToFirstAttribute(); hr == S_OK; hr = reader->MoveToNextAttribute()) {
    attributes.push_back({local_name(reader), current_value(reader)});
  }
  reader->MoveToElement();
  handler.start_element(name, attributes);
  if (empty) handler.end_element(name);
}

struct Position {
  UINT line = 0;
  UINT column = 0;
  bool operator==(const Position&) const = default;
};

Position position_of(IXmlReader* reader) {
  Position position;
  reader->GetLineNumber(&position.line);
  reader->GetLinePosition(&position.column);
  return position;
}

// The reason in one line; a code only where the reader gave one.
std::string failure(const char* what, HRESULT hr, IXmlReader* reader) {
  std::string text = what;
  char part[48];
  if (FAILED(hr)) {
    std::snprintf(part, sizeof part, " (error 0x%08lX)", static_cast<unsigned long>(hr));
    text += part;
  }
  UINT line = 0;
  if (reader != nullptr) reader->GetLineNumber(&line);
  if (line > 0) {
    std::snprintf(part, sizeof part, " at line %u", line);
    text += part;
  }
  return text;
}

}  // namespace

bool xml_parse(std::string_view document, XmlHandler& handler, std::string& error) {
  // Wine's XmlLite aborts the program on a stream of a byte order mark alone, and a
  // document with nothing but that and white space has no root element anyway.
  std::string_view body = document;
  if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
  if (body.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    error = "the document is empty";
    return false;
  }
  if (const std::size_t line = xml_entity_declaration_line(document)) {
    error = xml_entities_message(line);
    return false;
  }
  const CreateXmlReaderFunction create = reader_factory();
  if (create == nullptr) {
    error = "the system's XmlLite (xmllite.dll) is not available";
    return false;
  }
  ComReference<IXmlReader> reader;
  HRESULT hr = create(__uuidof(IXmlReader), reinterpret_cast<void**>(&reader.pointer), nullptr);
  if (FAILED(hr)) {
    error = failure("the XML reader could not be created", hr, nullptr);
    return false;
  }
  ComReference<IStream> stream;
  stream.pointer = SHCreateMemStream(reinterpret_cast<const BYTE*>(document.data()),
                                     static_cast<UINT>(document.size()));
  if (stream.pointer == nullptr) {
    error = "out of memory for the XML document";
    return false;
  }
  reader.pointer->SetProperty(XmlReaderProperty_DtdProcessing, DtdProcessing_Parse);
  // The reader's own limit is a second guard; the count below gives the clear refusal.
  reader.pointer->SetProperty(XmlReaderProperty_MaxElementDepth, kMaxXmlDepth + 1);
  hr = reader.pointer->SetInput(stream.pointer);
  if (FAILED(hr)) {
    error = failure("the XML document could not be opened", hr, reader.pointer);
    return false;
  }
  // Only S_OK goes on. S_FALSE is the end of the input, which is only the end of the
  // document once the root element has closed; anything else (E_PENDING when the input
  // runs out inside a node, an error) ends the parse, as reading again would not move.
  // Some readers, cut off inside text, answer S_OK with the same empty text node for
  // ever: a node where the last one was, of the same kind, is taken as that end too.
  XmlNodeType type = XmlNodeType_None;
  XmlNodeType last_type = XmlNodeType_None;
  Position last_position;
  long depth = 0;
  bool root_closed = false;
  for (;;) {
    hr = reader.pointer->Read(&type);
    if (hr == S_FALSE) break;
    if (hr != S_OK) {
      error = failure(hr == E_PENDING ? "the document ends early" : "malformed XML", hr, reader.pointer);
      return false;
    }
    const Position position = position_of(reader.pointer);
    if (type == XmlNodeType_None || (type == last_type && position == last_position)) {
      error = failure("the document ends early", S_OK, reader.pointer);
      return false;
    }
    last_type = type;
    last_position = position;
    switch (type) {
      case XmlNodeType_Element:
        if (depth >= kMaxXmlDepth) {
          error = failure(xml_depth_message().c_str(), S_OK, reader.pointer);
          return false;
        }
        if (reader.pointer->IsEmptyElement() == FALSE) ++depth;
        deliver_element(reader.pointer, handler);
        if (depth == 0) root_closed = true;
        break;
      case XmlNodeType_EndElement:
        handler.end_element(local_name(reader.pointer));
        if (--depth == 0) root_closed = true;
        break;
      case XmlNodeType_Text:
      case XmlNodeType_CDATA:
      case XmlNodeType_Whitespace: {
        const std::string text = current_value(reader.pointer);
        handler.text(text);
        break;
      }
      default:
        break;
    }
  }
  if (!root_closed || depth != 0) {
    error = failure(root_closed ? "malformed XML" : "the document ends early", S_FALSE, reader.pointer);
    return false;
  }
  return true;
}

}  // namespace msxdump::info
