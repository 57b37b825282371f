// Finding known ROMs inside an image. Every window that starts at a multiple of 8 KiB
// and has one of the sizes searched (the powers of two from 8 KiB to 2 MiB, every
// multiple of 8 KiB up to 64 KiB, and every other size a database gives) is hashed and
// looked up, and so is the whole image. The chips of a cartridge that a MAME list lays
// out in one data area are then put together and found as one cartridge.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "info/databases/database.h"
#include "crypto/sha1.h"

namespace msxdump::info {

constexpr std::uint32_t kSmallestWindow = 8 * 1024;
constexpr std::uint32_t kLargestWindow = 2 * 1024 * 1024;

struct Window {
  std::uint32_t offset;
  std::uint32_t size;
  Sha1Digest hash;
};

// The window sizes to search, ascending: the powers of two and the multiples of 8 KiB
// up to 64 KiB (plain ROMs of 24, 40 or 48 KiB), and each size from 8 KiB to 2 MiB that
// an entry of the database gives (a 384 KiB chip).
std::vector<std::uint32_t> window_sizes(const SoftwareDatabase& database);

// Every window of the given sizes (ascending) that fits inside an image of this size,
// by offset then size, and the whole image, at offset 0, when it is none of them; their
// hashes not yet set. Without sizes: the powers of two from 8 KiB to 2 MiB.
std::vector<Window> candidate_windows(std::uint32_t image_size, const std::vector<std::uint32_t>& sizes = {});

// The SHA-1 of every candidate window (window_hashes.h). False when the hash library fails.
bool hash_windows(std::span<const std::uint8_t> image, std::vector<Window>& windows,
                  const std::vector<std::uint32_t>& sizes = {});

// One chip of a cartridge found as a whole.
struct ChipFound {
  const RomEntry* rom;                 // the chip's entry
  std::uint32_t offset;                // in the cartridge's data area
  std::uint32_t size;
  std::vector<std::uint32_t> reloads;  // where the list loads it again, in the data area
};

// One known ROM, or one cartridge of several chips, and every place in the image where it
// was found.
struct Match {
  const RomEntry* rom;
  std::uint32_t size;                  // for a cartridge: of its data area, as extracted
  std::vector<std::uint32_t> offsets;  // ascending; for a cartridge, where its data area starts
  Sha1Digest hash{};                   // of the window, or of the cartridge's data area
  std::vector<ChipFound> chips;        // a cartridge's chips, in the list's order; else none
};

// The windows found in the database, one Match per entry and size; the largest ROMs
// first, then by first offset. A cartridge whose chips all sit where its list lays them
// out is one Match, with its chips, in place of theirs; rom is the chip whose grade is
// worst. Entries that know its whole data area (openMSX's, a DAT file's) follow it, with
// its size, offsets and hash. image holds the bytes the windows were taken from.
std::vector<Match> identify(std::span<const std::uint8_t> image, const std::vector<Window>& windows,
                            const SoftwareDatabase& database);

// The match that --extract writes: the largest; but where a smaller one that some
// database grades good or alternative lies inside a larger one that none does (an
// overdump, a modified copy), the smaller. Null when there is none.
const Match* match_to_extract(const std::vector<Match>& matches);

// The bytes of a match as a file that emulators load: the window, or a cartridge's data
// area as its MAME list lays it out (chips at their offsets, reloaded copies, the rest
// filled with the area's value), cut to the match's size.
std::vector<std::uint8_t> extracted_bytes(std::span<const std::uint8_t> image, const Match& match);

}  // namespace msxdump::info
