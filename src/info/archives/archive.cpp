// What every build knows of archives, whether or not it reads them: their signatures
// and how a member's name is shown.
#include "info/archives/archive.h"

#include <algorithm>
#include <cstdio>

#include "host/shown_text.h"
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

std::string member_display_name(std::string_view name) { return shown_text(name); }

}  // namespace msxdump::info
