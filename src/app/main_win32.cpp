// The entry of msxdump on Windows: wmain, so that the arguments come as the UTF-16 that
// Windows holds them in, never through the ANSI code page (which turns kana and most
// other letters into '?'), and are carried on as UTF-8.
#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

#include "app/main.h"

namespace {

std::string to_utf8(const wchar_t* text) {
  const int length = static_cast<int>(std::wcslen(text));
  if (length == 0) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, length, utf8.data(), size, nullptr, nullptr);
  return utf8;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) arguments.push_back(to_utf8(argv[i]));
  std::vector<const char*> pointers;
  for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
  pointers.push_back(nullptr);
  return dump_main(argc, pointers.data());
}
