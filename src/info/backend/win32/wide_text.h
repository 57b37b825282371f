// UTF-8 and the UTF-16 of Windows' wide calls, for msxdump-info's Windows back end.
#pragma once

#include <windows.h>

#include <string>

namespace msxdump::info {

// Empty for empty text. A name that is not valid UTF-8 converts to empty too, and the
// call it is passed to then fails as for a name that is not there; text to be shown
// (lenient) gets U+FFFD in place of each invalid sequence instead.
inline std::wstring to_wide(const std::string& text, bool lenient = false) {
  if (text.empty()) return {};
  const DWORD flags = lenient ? 0 : MB_ERR_INVALID_CHARS;
  const int size = MultiByteToWideChar(CP_UTF8, flags, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0);
  if (size <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, flags, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

inline std::string to_utf8(const wchar_t* text, std::size_t length) {
  if (text == nullptr || length == 0) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0,
                                       nullptr, nullptr);
  if (size <= 0) return {};
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), utf8.data(), size, nullptr, nullptr);
  return utf8;
}

inline std::string to_utf8(const std::wstring& text) { return to_utf8(text.data(), text.size()); }

}  // namespace msxdump::info
