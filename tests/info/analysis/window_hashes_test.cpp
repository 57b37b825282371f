// Window hashing at least cost: a window met again takes the digest of the first, and
// with the databases' CRC-32s only the windows they could know are kept. Either way
// each digest must be the one of the window's bytes alone.
#include <gtest/gtest.h>

#include <algorithm>

#include "crypto/crc32.h"
#include "fixtures.h"
#include "info/analysis/window_hashes.h"
#include "info/judgement/identify.h"

namespace msxdump::info::test {
namespace {

void expect_true_digests(const Bytes& image, const std::vector<Window>& windows, const char* what) {
  for (const auto& window : windows) {
    const Bytes slice(image.begin() + window.offset, image.begin() + window.offset + window.size);
    ASSERT_EQ(sha1_to_hex(window.hash), hex_sha1(slice)) << what << ": " << window.offset << "+" << window.size;
  }
}

// Images in which windows repeat in every way a dump repeats: a plain ROM in every bank,
// a megarom mirrored, blanks, a repeat broken by one byte, and a last block cut short.
TEST(WindowHashes, RepeatedWindowsGetTheirOwnDigest) {
  Bytes plain(kImageSize, 0xFF);
  for (std::uint32_t bank = 0; bank < 32; ++bank) place(plain, bank * 64 * KiB + 0x4000, random_bytes(32 * KiB, 1));
  Bytes broken = repeated(random_bytes(128 * KiB, 2), 16);
  broken[5 * 128 * KiB + 7] ^= 1;
  Bytes cut = repeated(random_bytes(24 * KiB, 3), 20);
  cut.resize(cut.size() - 100);
  const struct {
    const char* what;
    Bytes image;
  } cases[] = {{"plain ROM in every bank", plain},
               {"megarom with one byte off in a copy", broken},
               {"blank", Bytes(kImageSize, 0xFF)},
               {"24 KiB repeats, cut short", cut}};
  // The powers of two, and sizes a database may add: 24 KiB (a repeat that starts inside
  // an earlier window) and 384 KiB (two chips); the whole image comes with either.
  const std::vector<std::uint32_t> size_lists[] = {
      {}, {8 * KiB, 16 * KiB, 24 * KiB, 32 * KiB, 64 * KiB, 384 * KiB, 512 * KiB}};
  for (const auto& c : cases) {
    for (const auto& sizes : size_lists) {
      std::vector<Window> windows = candidate_windows(static_cast<std::uint32_t>(c.image.size()), sizes);
      ASSERT_FALSE(windows.empty());
      EXPECT_EQ(windows[0].offset, 0u);
      const std::size_t count = windows.size();
      ASSERT_TRUE(hash_window_list(c.image, windows)) << c.what;
      EXPECT_EQ(windows.size(), count) << c.what;
      expect_true_digests(c.image, windows, c.what);
      const bool whole = std::any_of(windows.begin(), windows.end(), [&](const Window& w) {
        return w.offset == 0 && w.size == c.image.size();
      });
      EXPECT_TRUE(whole) << c.what << ": the whole image is a window";
    }
  }
}

// With CRC-32s, exactly the windows whose CRC-32 is listed remain, each with its SHA-1.
TEST(WindowHashes, OnlyWindowsWithAListedCrcAreKept) {
  Bytes image = repeated(random_bytes(64 * KiB, 4), 8);
  place(image, 3 * 64 * KiB, random_bytes(16 * KiB, 5));
  const auto crc_of = [&](std::uint32_t offset, std::uint32_t size) { return crc32_compute(image.data() + offset, size); };
  std::vector<std::uint32_t> listed{crc_of(0, 64 * KiB), crc_of(3 * 64 * KiB, 16 * KiB), crc_of(0, 512 * KiB)};
  std::sort(listed.begin(), listed.end());
  std::vector<Window> windows = candidate_windows(static_cast<std::uint32_t>(image.size()));
  std::vector<std::pair<std::uint32_t, std::uint32_t>> expected;
  for (const auto& window : windows) {
    if (std::binary_search(listed.begin(), listed.end(), crc_of(window.offset, window.size))) {
      expected.emplace_back(window.offset, window.size);
    }
  }
  ASSERT_TRUE(hash_window_list(image, windows, &listed));
  std::vector<std::pair<std::uint32_t, std::uint32_t>> kept;
  for (const auto& window : windows) kept.emplace_back(window.offset, window.size);
  EXPECT_EQ(kept, expected);
  EXPECT_GE(kept.size(), 3u);  // the 64 KiB at 0 repeats in every bank not overwritten
  expect_true_digests(image, windows, "listed");
}

// Only a database in which every dump has a CRC-32 allows the shortcut.
TEST(WindowHashes, CrcShortcutOnlyWhenEveryDumpHasOne) {
  SoftwareDatabase database;
  RomEntry with_crc;
  with_crc.has_crc32 = true;
  with_crc.crc32 = 7;
  RomEntry crc_only = with_crc;  // found by --lookup only, never in an image
  crc_only.has_sha1 = false;
  crc_only.crc32 = 9;
  database.roms = {with_crc, crc_only};
  std::vector<std::uint32_t> crc32s;
  EXPECT_TRUE(database_crc32s(database, crc32s));
  EXPECT_EQ(crc32s, std::vector<std::uint32_t>{7});
  RomEntry sha1_only;  // openMSX gives no CRC-32
  database.roms.push_back(sha1_only);
  EXPECT_FALSE(database_crc32s(database, crc32s));
}

}  // namespace
}  // namespace msxdump::info::test

namespace msxdump::info::test {
namespace {

// What identify finds, as plain values to compare.
std::vector<std::string> found(const Bytes& image, const std::vector<Window>& windows, const SoftwareDatabase& db) {
  std::vector<std::string> out;
  for (const auto& match : identify(image, windows, db)) {
    std::string line = match.rom->title + " " + std::to_string(match.size) + " at";
    for (const auto offset : match.offsets) line += " " + std::to_string(offset);
    out.push_back(line);
  }
  return out;
}

RomEntry entry(const std::string& title, const Bytes& rom, bool with_crc) {
  RomEntry e;
  e.title = title;
  sha1_compute(rom.data(), static_cast<std::uint32_t>(rom.size()), e.hash);
  if (with_crc) {  // as MAME gives them: CRC-32 and size
    e.has_crc32 = true;
    e.crc32 = crc32_compute(rom.data(), static_cast<std::uint32_t>(rom.size()));
    e.size = static_cast<std::uint32_t>(rom.size());
  }
  return e;
}

Bytes in_every_bank(const Bytes& rom, std::uint32_t at) {
  Bytes image(kImageSize, 0xFF);
  for (std::uint32_t bank = 0; bank < kImageSize / (64 * KiB); ++bank) place(image, bank * 64 * KiB + at, rom);
  return image;
}

// The narrowed search finds what hashing every window finds, for dumps as the device
// delivers them and the databases that narrow it: one without CRC-32s or sizes (as
// openMSX's), one with both (as MAME's), and both at once. A known ROM that explains
// its image costs a fraction of the full search; in an unknown image a listed piece is
// found wherever it lies.
TEST(WindowSearch, FindsWhatTheFullSearchFinds) {
  const Bytes small = random_bytes(16 * KiB, 11), plain = random_bytes(32 * KiB, 12);
  const Bytes outer = [&] {
    Bytes b = small;
    const Bytes rest = random_bytes(16 * KiB, 13);
    b.insert(b.end(), rest.begin(), rest.end());
    return b;
  }();
  const Bytes mega = random_bytes(256 * KiB, 14), chip_a = random_bytes(128 * KiB, 15);
  const Bytes distinct = random_bytes(kImageSize, 17);
  const auto piece = [](const Bytes& from, std::uint32_t offset, std::uint32_t size) {
    return Bytes(from.begin() + offset, from.begin() + offset + size);
  };
  Bytes gap = random_bytes(32 * KiB, 16);
  std::fill(gap.begin() + 8 * KiB, gap.begin() + 16 * KiB, 0xFF);  // a blank block inside the ROM
  const struct {
    const char* what;
    Bytes image;
    std::vector<std::pair<std::string, Bytes>> known;
    bool explained;
  } cases[] = {
      {"plain ROM in every bank", in_every_bank(plain, 0x4000), {{"Plain", plain}}, true},
      {"ROM holding another", in_every_bank(outer, 0x4000), {{"Outer", outer}, {"Inner", small}}, true},
      {"megarom mirrored, its overdump listed", repeated(mega, 8), {{"Mega", mega}, {"Overdump", repeated(mega, 2)}}, true},
      {"megarom with a chip listed", repeated(mega, 8), {{"Mega", mega}, {"Chip", Bytes(mega.begin(), mega.begin() + 128 * KiB)}}, true},
      {"blank block inside a ROM", in_every_bank(gap, 0x4000), {{"Gap", gap}, {"Blank", Bytes(8 * KiB, 0xFF)}}, true},
      {"unknown megarom, a piece of it listed", repeated(chip_a, 16), {{"Piece", piece(chip_a, 24 * KiB, 16 * KiB)}}, false},
      {"distinct data, a piece listed", distinct, {{"Piece", piece(distinct, 0x1A000, 64 * KiB)}}, false},
  };
  for (const auto& c : cases) {
    for (const int kinds : {1, 2, 3}) {  // 1: without CRC-32s, 2: with, 3: both
      SoftwareDatabase db;
      for (std::size_t k = 0; k < c.known.size(); ++k) {
        const bool with_crc = kinds == 2 || (kinds == 3 && k % 2 == 1);
        db.roms.push_back(entry(c.known[k].first, c.known[k].second, with_crc));
      }
      sort_by_hash(db.roms);
      const std::vector<std::uint32_t> sizes = window_sizes(db);
      const auto size = static_cast<std::uint32_t>(c.image.size());
      std::vector<Window> every = candidate_windows(size, sizes);
      ASSERT_TRUE(hash_window_list(c.image, every));
      std::vector<Window> narrowed = candidate_windows(size, sizes);
      Sha1Digest whole{};
      sha1_compute(c.image.data(), size, whole);
      SearchCost cost, full_cost;
      ASSERT_TRUE(search_windows(c.image, narrowed, window_search(db, sizes), &whole, &cost));
      const std::string what = std::string(c.what) + ", databases " + std::to_string(kinds);
      EXPECT_EQ(found(c.image, narrowed, db), found(c.image, every, db)) << what;
      EXPECT_FALSE(found(c.image, narrowed, db).empty()) << what;
      expect_true_digests(c.image, narrowed, what.c_str());
      std::vector<Window> all = candidate_windows(size, sizes);
      WindowSearch no_narrowing;
      no_narrowing.any_size = true;
      no_narrowing.by_mirrors = false;
      ASSERT_TRUE(search_windows(c.image, all, no_narrowing, &whole, &full_cost));
      if (kinds == 1) {
        EXPECT_EQ(cost.explained, c.explained) << what;
        if (c.explained) {
          EXPECT_LT(cost.sha1_bytes * 2, full_cost.sha1_bytes) << what;
        }
      }
    }
  }
}

// The image's SHA-1, known already, is taken for the whole-image window and never
// computed again.
TEST(WindowSearch, TakesTheImageDigestGiven) {
  const Bytes image = random_bytes(kImageSize, 21);
  std::vector<Window> windows = candidate_windows(kImageSize);
  Sha1Digest given{};
  given.fill(0xAB);  // not the image's: shows it was taken, not computed
  WindowSearch search;
  search.any_size = true;
  ASSERT_TRUE(search_windows(image, windows, search, &given));
  const auto whole = std::find_if(windows.begin(), windows.end(),
                                  [](const Window& w) { return w.offset == 0 && w.size == kImageSize; });
  ASSERT_NE(whole, windows.end());
  EXPECT_EQ(whole->hash, given);
}

// A size that only entries with a CRC-32 give is searched by CRC-32 alone, even beside a
// database of unknown sizes; the usual sizes keep their SHA-1 for the latter.
TEST(WindowSearch, EachDatabaseNarrowsByWhatItGives) {
  SoftwareDatabase db;
  const Bytes chip = random_bytes(384 * KiB, 31);
  db.roms.push_back(entry("Chip", chip, true));
  RomEntry sizeless = entry("Sizeless", random_bytes(16 * KiB, 32), false);
  db.roms.push_back(sizeless);
  sort_by_hash(db.roms);
  const WindowSearch search = window_search(db, window_sizes(db));
  EXPECT_TRUE(search.any_size);
  EXPECT_EQ(search.crc_sizes, std::vector<std::uint32_t>{384 * KiB});
  Bytes image(kImageSize, 0xFF);
  place(image, 512 * KiB, chip);
  std::vector<Window> windows = candidate_windows(kImageSize, window_sizes(db));
  ASSERT_TRUE(search_windows(image, windows, search));
  std::vector<std::uint32_t> at_384;
  for (const auto& w : windows) {
    if (w.size == 384 * KiB) at_384.push_back(w.offset);
  }
  EXPECT_EQ(at_384, std::vector<std::uint32_t>{512 * KiB});
  EXPECT_EQ(found(image, windows, db), std::vector<std::string>{"Chip 393216 at 524288"});
}

}  // namespace
}  // namespace msxdump::info::test
