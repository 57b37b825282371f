// Window hashing at least cost: a window met again takes the digest of the first, and
// with the databases' CRC-32s only the windows they could know are kept. Either way
// each digest must be the one of the window's bytes alone.
#include <gtest/gtest.h>

#include <algorithm>

#include "crypto/crc32.h"
#include "fixtures.h"
#include "info/analysis/window_hashes.h"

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
