// wine-drives: shows Unix folders to the Windows programs of a Wine prefix as drives, for
// the end-to-end scenarios, which run msxdump.exe against the simulated device.
//
//   wine-drives LETTER=TYPE:UNIX_FOLDER ...   define drives (TYPE: removable, fixed,
//                                             cdrom or remote)
//   wine-drives --remove LETTER ...           take drives away
//
// The change is seen at once by every program in the prefix. Exit status 0 when every
// drive was defined or removed, 1 otherwise, 2 for bad usage.
#include <cstdio>
#include <cstring>
#include <string>

#include "wine_drives.h"

namespace {

int usage() {
  std::fputs("usage: wine-drives LETTER=TYPE:UNIX_FOLDER ... | --remove LETTER ...\n", stderr);
  return 2;
}

UINT drive_type(const std::string& name) {
  if (name == "removable") return DRIVE_REMOVABLE;
  if (name == "fixed") return DRIVE_FIXED;
  if (name == "cdrom") return DRIVE_CDROM;
  if (name == "remote") return DRIVE_REMOTE;
  return DRIVE_UNKNOWN;
}

char drive_letter(const std::string& text) {
  if (text.empty()) return 0;
  const char letter = static_cast<char>(text[0] & ~0x20);
  return letter >= 'A' && letter <= 'Z' ? letter : 0;
}

}  // namespace

int main(int argc, char** argv) {
  namespace wine = msxdump::test::wine;
  if (argc < 2) return usage();
  if (!wine::running_under_wine()) {
    std::fputs("wine-drives: not running under Wine\n", stderr);
    return 1;
  }

  int failures = 0;
  if (std::strcmp(argv[1], "--remove") == 0) {
    for (int i = 2; i < argc; ++i) {
      const char letter = drive_letter(argv[i]);
      if (letter == 0 || std::strlen(argv[i]) != 1) return usage();
      if (!wine::remove_drive(letter)) ++failures;
    }
  } else {
    for (int i = 1; i < argc; ++i) {
      const std::string arg = argv[i];
      const auto colon = arg.find(':');
      const char letter = drive_letter(arg);
      if (letter == 0 || arg.size() < 2 || arg[1] != '=' || colon == std::string::npos) return usage();
      const UINT type = drive_type(arg.substr(2, colon - 2));
      if (type == DRIVE_UNKNOWN) return usage();
      if (!wine::define_drive(letter, type, arg.substr(colon + 1))) ++failures;
    }
  }
  if (failures > 0) std::fprintf(stderr, "wine-drives: %d drive(s) failed\n", failures);
  return failures > 0 ? 1 : 0;
}
