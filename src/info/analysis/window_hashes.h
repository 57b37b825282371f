// The hashes of an image's candidate windows, at the least cost: a window whose bytes
// an earlier window already holds (a mirrored cartridge repeats through the whole dump)
// takes that window's digest, and where every dump the databases know has a CRC-32, a
// window whose CRC-32 none of them has gets no SHA-1 at all.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "info/databases/database.h"
#include "info/judgement/identify.h"

namespace msxdump::info {

// The CRC-32s of every dump the database can find in an image (those with a SHA-1),
// ascending, when each of them has one. False when some has only its SHA-1 (openMSX's
// database gives no CRC-32): every window then needs its SHA-1.
bool database_crc32s(const SoftwareDatabase& database, std::vector<std::uint32_t>& crc32s);

// Sets the SHA-1 of each window (offset and size given, inside the image). With crc32s
// (from database_crc32s), the windows whose CRC-32 is not among them are removed instead,
// as no database could know them. Windows that start at one offset are hashed in one
// pass, each larger one going on from the smaller. False when the hash library fails.
bool hash_window_list(std::span<const std::uint8_t> image, std::vector<Window>& windows,
                      const std::vector<std::uint32_t>* crc32s = nullptr);

}  // namespace msxdump::info
