// The entry of msxdump-info on Windows: wmain, so that the arguments come as the UTF-16
// that Windows holds them in, never through the ANSI code page (which turns kana and
// most other letters into '?'), and are carried on as UTF-8.
#include "info/entry.h"
#include "wide_text.h"

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(msxdump::info::to_utf8(argv[i], wcslen(argv[i])));
  return msxdump::info::info_main(arguments);
}
