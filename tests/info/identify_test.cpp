// SHA-1 through the library, the window search, and finding and extracting known ROMs.
#include <gtest/gtest.h>

#include "fixtures.h"
#include "info/database.h"
#include "info/identify.h"
#include "info/run.h"
#include "test_drive.h"

namespace msxdump::info::test {
namespace {

// The inputs cover the padding cases: no data at all, a short single block, 56 bytes, where the
// 0x80 byte and the 8-byte length no longer fit in the 64-byte block and a second one is needed,
// and 1,000,000 bytes, which fill exactly 15,625 blocks so the padding gets a block of its own.
TEST(Sha1, PublishedVectors) {
  const struct {
    std::string input;
    const char* digest;
  } vectors[] = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  for (const auto& v : vectors) {
    Sha1Digest digest{};
    ASSERT_TRUE(sha1_compute(reinterpret_cast<const std::uint8_t*>(v.input.data()),
                             static_cast<std::uint32_t>(v.input.size()), digest));
    EXPECT_EQ(sha1_to_hex(digest), v.digest) << "input of " << v.input.size() << " bytes";
  }
}

TEST(Sha1, HexRoundTripAndRejects) {
  Sha1Digest digest{};
  // Upper-case digits are accepted on input, but the text form is lower case, so digests compared
  // as strings have to go through sha1_to_hex first.
  ASSERT_TRUE(sha1_from_hex("A9993E364706816ABA3E25717850C26C9CD0D89D", digest));
  EXPECT_EQ(sha1_to_hex(digest), "a9993e364706816aba3e25717850c26c9cd0d89d");
  // In order: empty, far too short, one digit short (39), one digit too many (41), then two
  // strings of the right length whose first character is no hex digit. The leading space matters
  // because number parsers such as strtol would skip it.
  for (const char* bad : {"", "a9993e36", "a9993e364706816aba3e25717850c26c9cd0d89", "a9993e364706816aba3e25717850c26c9cd0d89dd",
                          "g9993e364706816aba3e25717850c26c9cd0d89d", " 9993e364706816aba3e25717850c26c9cd0d89d"}) {
    EXPECT_FALSE(sha1_from_hex(bad, digest)) << bad;
  }
}

// Each window's digest, taken on the way through one stream per start, must equal the
// digest of that window alone.
TEST(WindowSearch, EveryWindowHashedAsIfAlone) {
  const Bytes image = random_bytes(200 * KiB, 21);  // no power of two: windows must fit
  std::vector<Window> windows;
  ASSERT_TRUE(hash_windows(image, windows));
  std::uint32_t expected_count = 0;
  // A window of each size starts at every multiple of 8 KiB where it still fits. For 200 KiB that
  // gives 25 + 24 + 22 + 18 + 10 = 99 windows for 8, 16, 32, 64 and 128 KiB, and the whole image
  // makes 100.
  for (std::uint32_t size = 8 * KiB; size <= 128 * KiB; size *= 2) expected_count += (200 * KiB - size) / (8 * KiB) + 1;
  EXPECT_EQ(windows.size(), expected_count + 1);  // and the whole image, at offset 0
  for (const auto& window : windows) {
    // This has to stop the test, since the slice below would otherwise be built from iterators
    // past the end of the image.
    ASSERT_LE(window.offset + window.size, image.size());
    const Bytes slice(image.begin() + window.offset, image.begin() + window.offset + window.size);
    ASSERT_EQ(sha1_to_hex(window.hash), hex_sha1(slice)) << window.offset << "+" << window.size;
  }
}

TEST(WindowSearch, WindowCountOfFullImage) {
  std::vector<Window> windows;
  // 2048 KiB is itself a doubling of 8 KiB, so the whole image is already the largest window and
  // adds no extra one, unlike the 200 KiB image above.
  ASSERT_TRUE(hash_windows(Bytes(kImageSize, 0xFF), windows));
  EXPECT_EQ(windows.size(), 1802u);  // 256 + 255 + 253 + 249 + 241 + 225 + 193 + 129 + 1
  ASSERT_GE(windows.size(), 9u);  // offset 0 comes first, with every size up to the whole image
  // Nine sizes fit at offset 0, and they come in rising order: index 0 is 8 KiB and index 8 is 8
  // KiB doubled eight times, 2048 KiB.
  EXPECT_EQ(windows[8].offset, 0u);
  EXPECT_EQ(windows[8].size, kImageSize);
  // An image smaller than every window is still looked up as a whole.
  const Bytes tiny(8 * KiB - 1, 0);
  // The vector still holds the 1802 windows from before, so a count of one also shows that the
  // call replaces old contents instead of appending.
  ASSERT_TRUE(hash_windows(tiny, windows));
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0].size, tiny.size());
  EXPECT_EQ(sha1_to_hex(windows[0].hash), hex_sha1(tiny));
}

// A 2 MiB image with three made-up ROMs of 8, 32 and 128 KiB, and a database that knows them.
class KnownRoms : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = msxdump::test::make_temp_folder("info-identify");
    // Offsets are multiples of 8 KiB, the step of the window search; a ROM placed off that grid
    // would not be found. The 32 KiB ROM sits at 16 KiB, so it is found only if windows need not
    // be aligned to their own size.
    place(image_, 0x0000, rom8_);
    place(image_, 0x4000, rom32_);
    place(image_, 0x10000, rom128_);
    const std::string entries =
        software_xml("Eight &amp; Small", "Maker A", "1984",
                     "<dump><original value=\"true\">GoodMSX</original><rom><hash>" + hex_sha1(rom8_) +
                         "</hash></rom></dump>") +
        software_xml("Thirty-Two", "Maker B", "1985",
                     "<dump><rom><type>Normal</type><start>0x4000</start><hash>" + hex_sha1(rom32_) +
                         "</hash></rom></dump>") +
        software_xml("Big \xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0", "Maker C", "1987",
                     "<dump><original value=\"false\">Bad</original><megarom><type>ASCII16</type><hash>" +
                         hex_sha1(rom128_) + "</hash><remark>a remark</remark></megarom></dump>");
    database_path_ = (folder_ / "softwaredb.xml").string();
    write_file(database_path_, database_xml(entries));
    image_path_ = (folder_ / "dump.rom").string();
    write_file(image_path_, image_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // Passes no databases found by looking, so a test names its own with --db. The check on parsing
  // is an EXPECT because a gtest ASSERT returns without a value and cannot be used in a function
  // that returns a result.
  RunResult run(std::vector<std::string> arguments) {
    Options options;
    std::string error;
    EXPECT_TRUE(parse_arguments(arguments, options, error)) << error;
    return run_info(options, {});
  }

  // Each ROM has its own seed, so the three contents and their digests differ. gtest builds a new
  // fixture for each test, so a test may change image_ freely, but must write it to image_path_
  // again before calling run.
  const Bytes rom8_ = random_bytes(8 * KiB, 31);
  const Bytes rom32_ = random_bytes(32 * KiB, 32);
  const Bytes rom128_ = random_bytes(128 * KiB, 33);
  Bytes image_ = Bytes(kImageSize, 0xFF);
  std::filesystem::path folder_;
  std::string database_path_, image_path_;
};

TEST_F(KnownRoms, EachIsFoundWithItsOffsetAndSize) {
  SoftwareDatabase database;
  std::string error;
  ASSERT_EQ(load_software_database(database_path_, database, error), DatabaseLoad::loaded) << error;
  std::vector<Window> windows;
  ASSERT_TRUE(hash_windows(image_, windows));
  const auto matches = identify(image_, windows, database);
  // Stops here on a wrong count, because the loop indexes expected by match and would read past
  // its three rows.
  ASSERT_EQ(matches.size(), 3u);
  // Largest ROM first, the reverse of both their order in the image and in the database, so
  // neither order could pass by chance. The rows also cover original given as true, as false and
  // left out, which must stay unknown, and a ROM without a type, whose mapper is empty.
  const struct {
    const char* title;
    std::uint32_t offset, size;
    const char* mapper;
    Originality original;
  } expected[] = {
      {"Big \xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0", 0x10000, 128 * KiB, "ASCII16", Originality::not_original},
      {"Thirty-Two", 0x4000, 32 * KiB, "Normal", Originality::unknown},
      {"Eight & Small", 0x0000, 8 * KiB, "", Originality::original},
  };
  for (std::size_t i = 0; i < matches.size(); ++i) {
    EXPECT_EQ(matches[i].rom->title, expected[i].title);
    EXPECT_EQ(matches[i].offsets, std::vector<std::uint32_t>{expected[i].offset}) << expected[i].title;
    EXPECT_EQ(matches[i].size, expected[i].size) << expected[i].title;
    EXPECT_EQ(matches[i].rom->mapper, expected[i].mapper) << expected[i].title;
    EXPECT_EQ(matches[i].rom->original, expected[i].original) << expected[i].title;
  }
  EXPECT_EQ(matches[0].rom->original_note, "Bad");
  EXPECT_EQ(matches[0].rom->remark, "a remark");
  EXPECT_EQ(matches[1].rom->start, "0x4000");
}

TEST_F(KnownRoms, MirroredRomIsOneMatchWithEveryOffset) {
  // 64 copies of 32 KiB fill the 2 MiB image exactly, so the expected offsets run from 0 to
  // 2064384 in steps of 32768.
  image_ = repeated(rom32_, 64);
  write_file(image_path_, image_);
  const auto result = run({"--db", database_path_, "--json", image_path_});
  EXPECT_EQ(result.status, kExitReport) << result.errors;
  std::string offsets = "\"offsets\":[0";
  for (std::uint32_t offset = 32 * KiB; offset < kImageSize; offset += 32 * KiB) offsets += "," + std::to_string(offset);
  // The closing bracket makes the check exact: a further offset after the last expected one would
  // fail it.
  EXPECT_NE(result.output.find(offsets + "]"), std::string::npos) << result.output;
}

TEST_F(KnownRoms, ExtractWritesExactlyTheRomAndKeepsExistingFiles) {
  const std::string target = (folder_ / "game.rom").string();
  auto result = run({"--db", database_path_, "--extract", target, image_path_});
  EXPECT_EQ(result.status, kExitReport) << result.errors;
  EXPECT_EQ(read_file(target), rom128_);  // the largest known ROM found
  EXPECT_NE(result.output.find("Extracted Big"), std::string::npos) << result.output;

  // Seven bytes in place of the extracted ROM make any write to the target show. Without --force
  // the run must fail and leave them as they are, and the reason goes to the report, not to the
  // error text.
  write_file(target, std::string("keep me"));
  result = run({"--db", database_path_, "--extract", target, image_path_});
  EXPECT_EQ(result.status, kExitFailure);
  EXPECT_NE(result.output.find("Not extracted: " + target + " already exists"), std::string::npos) << result.output;
  EXPECT_EQ(read_file(target), Bytes({'k', 'e', 'e', 'p', ' ', 'm', 'e'}));

  result = run({"--db", database_path_, "--extract", target, "--force", image_path_});
  EXPECT_EQ(result.status, kExitReport) << result.errors;
  EXPECT_EQ(read_file(target), rom128_);
  // A forced extraction must not leave a .partial file beside the finished one.
  EXPECT_FALSE(std::filesystem::exists(target + ".partial"));
}

TEST_F(KnownRoms, ExtractOfSmallRomAlone) {
  // Wipes the larger ROMs, so the 8 KiB one becomes the largest known ROM and is what gets
  // extracted. Its new offset, 0x6000, is a multiple of 8 KiB but not of 16 KiB.
  image_.assign(kImageSize, 0x00);
  place(image_, 0x6000, rom8_);
  write_file(image_path_, image_);
  const std::string target = (folder_ / "small.rom").string();
  const auto result = run({"--db", database_path_, "--extract", target, image_path_});
  EXPECT_EQ(result.status, kExitReport) << result.errors;
  EXPECT_EQ(read_file(target), rom8_);
}

TEST_F(KnownRoms, NothingToExtract) {
  write_file(image_path_, random_bytes(kImageSize, 34));
  const std::string target = (folder_ / "none.rom").string();
  const auto result = run({"--db", database_path_, "--extract", target, image_path_});
  EXPECT_EQ(result.status, kExitFailure);
  EXPECT_NE(result.output.find("No known ROM found"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("Not extracted: no known ROM"), std::string::npos) << result.output;
  // A failed extraction must not leave even an empty file behind.
  EXPECT_FALSE(std::filesystem::exists(target));
}

}  // namespace
}  // namespace msxdump::info::test
