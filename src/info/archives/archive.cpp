// What every build knows of archives, whether or not it reads them: their signatures
// and how a member's name is shown.
#include "info/archives/archive.h"

#include <algorithm>
#include <cstdio>

#include "report/json.h"

namespace msxdump::info {

ArchiveKind archive_kind(std::span<const std::uint8_t> bytes) {
  const auto starts = [&](std::string_view signature) {
    return bytes.size() >= signature.size() &&
           std::equal(signature.begin(), signature.end(), bytes.begin(),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
  };
  // A local file header, or the end record alone of a ZIP without members.
  if (starts(std::string_view("PK\x03\x04", 4)) || starts(std::string_view("PK\x05\x06", 4))) return ArchiveKind::zip;
  if (starts(std::string_view("7z\xBC\xAF\x27\x1C", 6))) return ArchiveKind::seven_zip;
  return ArchiveKind::none;
}

const char* archive_kind_name(ArchiveKind kind) {
  switch (kind) {
    case ArchiveKind::zip: return "ZIP";
    case ArchiveKind::seven_zip: return "7z";
    case ArchiveKind::none: break;
  }
  return "no archive";
}

std::string member_display_name(std::string_view name) {
  std::string shown;
  while (!name.empty()) {
    const auto byte = static_cast<unsigned char>(name.front());
    std::size_t length = utf8_sequence_length(name);
    if (length == 0 || byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      shown += escaped;
      length = 1;
    } else {
      shown.append(name.substr(0, length));
    }
    name.remove_prefix(length);
  }
  return shown;
}

}  // namespace msxdump::info
