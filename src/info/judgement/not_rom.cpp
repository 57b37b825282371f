// Telling by content a file that no cartridge could be.
#include "info/judgement/not_rom.h"

#include <algorithm>
#include <string_view>

#include "host/shown_text.h"
#include "report/json.h"

namespace msxdump::info {

namespace {

bool starts_with(std::span<const std::uint8_t> bytes, std::string_view signature) {
  return bytes.size() >= signature.size() &&
         std::equal(signature.begin(), signature.end(), bytes.begin(),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

bool is_text(std::span<const std::uint8_t> bytes) {
  std::string_view rest(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  while (!rest.empty()) {
    const auto byte = static_cast<unsigned char>(rest.front());
    if (byte >= 0x80) {
      const std::size_t length = utf8_sequence_length(rest);
      if (length == 0) return false;
      rest.remove_prefix(length);
      continue;
    }
    if ((byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r' && byte != '\f') || byte == 0x7F) return false;
    rest.remove_prefix(1);
  }
  return true;
}

// BMP's "BM" could open anything; its header also gives the file's size.
bool is_bmp(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 14 || !starts_with(bytes, "BM")) return false;
  // Its bytes 2 to 5, low byte first (the info layer reaches no byte-order helper).
  const std::uint32_t size = bytes[2] | bytes[3] << 8 | bytes[4] << 16 | static_cast<std::uint32_t>(bytes[5]) << 24;
  return size == bytes.size();
}

}  // namespace

std::optional<std::string> not_a_rom(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return "an empty file";
  if (starts_with(bytes, "\x89PNG\r\n\x1A\n")) return "a PNG picture";
  // A JPEG's start, then its JFIF or Exif segment: FF D8 FF alone is too likely in a dump.
  if (starts_with(bytes, "\xFF\xD8\xFF") && bytes.size() >= 10 &&
      (std::string_view(reinterpret_cast<const char*>(bytes.data()) + 6, 4) == "JFIF" ||
       std::string_view(reinterpret_cast<const char*>(bytes.data()) + 6, 4) == "Exif")) {
    return "a JPEG picture";
  }
  if (starts_with(bytes, "GIF87a") || starts_with(bytes, "GIF89a")) return "a GIF picture";
  if (is_bmp(bytes)) return "a BMP picture";
  if (starts_with(bytes, "%PDF-")) return "a PDF document";
  if (starts_with(bytes, "\x7F" "ELF")) return "an ELF program";
  if (is_text(bytes)) return "text";
  return std::nullopt;
}

}  // namespace msxdump::info
