// Maps "X:\NAME" names onto the drive table, leaving every other path alone.
#include "paths.h"

#include <cctype>

#include "drives.h"

namespace msxdump::posix {

std::optional<std::string> native_path(const char* name) {
  if (name == nullptr) return std::nullopt;
  const std::string text(name);
  // Only "X:", "X:\..." and "X:/..." name a drive; "d:x.rom" is an ordinary file name.
  const bool drive_form = text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) &&
                          text[1] == ':' &&
                          (text.size() == 2 || text[2] == '\\' || text[2] == '/');
  if (!drive_form) return text;

  const auto drive = find_drive(text[0]);
  if (!drive) return std::nullopt;
  std::string rest = text.substr(2);
  for (char& c : rest) {
    if (c == '\\') c = '/';
  }
  while (!rest.empty() && rest.front() == '/') rest.erase(rest.begin());
  std::string path = drive->directory;
  if (path.empty() || path.back() != '/') path += '/';
  return path + rest;
}

}  // namespace msxdump::posix
