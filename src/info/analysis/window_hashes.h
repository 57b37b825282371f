// The hashes of an image's candidate windows, at the least cost. A window whose bytes an
// earlier window already holds (a mirrored cartridge repeats through the whole dump)
// takes that window's digest. A window gets a SHA-1 only where some database could name
// it: an entry without a CRC-32 (openMSX gives none, nor sizes) at the sizes searched for
// ROMs of unknown size, an entry with one only where the window's CRC-32, joined from
// its 8 KiB blocks' CRC-32s, is that entry's. And once a known ROM explains the whole
// image (the ROM and its mirrors, blank elsewhere), only the windows within the ROM are
// searched: the rest repeats it.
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

// How the databases narrow the search of one image.
struct WindowSearch {
  // Where an entry has no CRC-32: the sizes at which it could be named, ascending, or
  // all sizes (any_size: openMSX, which gives no sizes) except those that only entries
  // with a CRC-32 give (crc_sizes).
  bool any_size = false;
  std::vector<std::uint32_t> sha1_sizes;
  std::vector<std::uint32_t> crc_sizes;  // sizes no entry without a CRC-32 calls for
  std::vector<std::uint32_t> crc32s;     // of the entries that have one, ascending
  const SoftwareDatabase* database = nullptr;  // finds the ROMs that explain an image
  // Leaves out, in an image that repeats with a period, the windows longer than the
  // period that start inside it: the repeat begun in the middle, no cartridge's dump.
  bool by_mirrors = true;
};

// What each database allows (above); sizes are those window_sizes gives.
WindowSearch window_search(const SoftwareDatabase& database, const std::vector<std::uint32_t>& sizes);

// What the search cost, for the record and for tests.
struct SearchCost {
  std::uint64_t sha1_bytes = 0;   // bytes fed to SHA-1
  bool explained = false;         // a known ROM explained the image
};

// Sets the SHA-1 of each window the search keeps (offset and size given, inside the
// image) and removes the windows no database could name. whole, when given, is the
// image's SHA-1, already known. Windows that start at one offset are hashed in one
// pass, each larger one going on from the smaller. False when the hash library fails.
bool search_windows(std::span<const std::uint8_t> image, std::vector<Window>& windows, const WindowSearch& search,
                    const Sha1Digest* whole = nullptr, SearchCost* cost = nullptr);

// Sets the SHA-1 of every window, mirrors or not; with crc32s (from database_crc32s), the windows whose
// CRC-32 is not among them are removed instead, as no database could know them.
bool hash_window_list(std::span<const std::uint8_t> image, std::vector<Window>& windows,
                      const std::vector<std::uint32_t>* crc32s = nullptr);

}  // namespace msxdump::info
