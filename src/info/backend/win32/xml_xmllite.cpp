// The XML reader over the system's XmlLite. mingw-w64 ships no import library for
// xmllite.dll, so CreateXmlReader is taken from the copy in the system folder at run
// time (never from the current or the program's folder). Document type declarations
// are parsed, as softwaredb.xml has one; XmlLite resolves no external DTD by itself.
#include <windows.h>
#include <shlwapi.h>
#include <xmllite.h>

#include <cstdio>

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

std::string failure(const char* what, HRESULT hr, IXmlReader* reader) {
  char text[96];
  UINT line = 0;
  if (reader != nullptr) reader->GetLineNumber(&line);
  if (line > 0) {
    std::snprintf(text, sizeof text, "%s (error 0x%08lX) at line %u", what,
                  static_cast<unsigned long>(hr), line);
  } else {
    std::snprintf(text, sizeof text, "%s (error 0x%08lX)", what, static_cast<unsigned long>(hr));
  }
  return text;
}

}  // namespace

bool xml_parse(std::string_view document, XmlHandler& handler, std::string& error) {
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
  hr = reader.pointer->SetInput(stream.pointer);
  if (FAILED(hr)) {
    error = failure("the XML document could not be opened", hr, reader.pointer);
    return false;
  }
  XmlNodeType type = XmlNodeType_None;
  while ((hr = reader.pointer->Read(&type)) == S_OK) {
    switch (type) {
      case XmlNodeType_Element:
        deliver_element(reader.pointer, handler);
        break;
      case XmlNodeType_EndElement:
        handler.end_element(local_name(reader.pointer));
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
  if (FAILED(hr)) {
    error = failure("malformed XML", hr, reader.pointer);
    return false;
  }
  return true;
}

}  // namespace msxdump::info
