// Files that no cartridge could be, told by their content alone (never by their name):
// counted apart from the cartridges that no database knows, which are the rare ones.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace msxdump::info {

// Why the bytes cannot be a cartridge's ROM, or none when they may be one:
//   "an empty file";
//   "text": no byte 0, and nothing but printable ASCII, tabs, line ends, form feeds and
//            well-formed UTF-8 (a ROM holds code, whose zero bytes and control bytes no
//            text has);
//   "a PNG picture", "a JPEG picture", "a GIF picture", "a BMP picture" (its header's
//            size is the file's), "a PDF document", "an ELF program": by their signatures.
// Only asked of files in which no database knows a ROM.
std::optional<std::string> not_a_rom(std::span<const std::uint8_t> bytes);

}  // namespace msxdump::info
