// SHA-1 through the library, the window search, and finding and extracting known ROMs.
#include <gtest/gtest.h>

#include <cstdio>

#include "crypto/crc32.h"
#include "fixtures.h"
#include "info/databases/database.h"
#include "info/judgement/identify.h"
#include "info/run.h"
#include "test_drive.h"

namespace msxdump::info::test {
namespace {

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
  ASSERT_TRUE(sha1_from_hex("A9993E364706816ABA3E25717850C26C9CD0D89D", digest));
  EXPECT_EQ(sha1_to_hex(digest), "a9993e364706816aba3e25717850c26c9cd0d89d");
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
  for (std::uint32_t size = 8 * KiB; size <= 128 * KiB; size *= 2) expected_count += (200 * KiB - size) / (8 * KiB) + 1;
  EXPECT_EQ(windows.size(), expected_count + 1);  // and the whole image, at offset 0
  for (const auto& window : windows) {
    ASSERT_LE(window.offset + window.size, image.size());
    const Bytes slice(image.begin() + window.offset, image.begin() + window.offset + window.size);
    ASSERT_EQ(sha1_to_hex(window.hash), hex_sha1(slice)) << window.offset << "+" << window.size;
  }
}

TEST(WindowSearch, WindowCountOfFullImage) {
  std::vector<Window> windows;
  ASSERT_TRUE(hash_windows(Bytes(kImageSize, 0xFF), windows));
  EXPECT_EQ(windows.size(), 1802u);  // 256 + 255 + 253 + 249 + 241 + 225 + 193 + 129 + 1
  ASSERT_GE(windows.size(), 9u);  // offset 0 comes first, with every size up to the whole image
  EXPECT_EQ(windows[8].offset, 0u);
  EXPECT_EQ(windows[8].size, kImageSize);
  // An image smaller than every window is still looked up as a whole.
  const Bytes tiny(8 * KiB - 1, 0);
  ASSERT_TRUE(hash_windows(tiny, windows));
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0].size, tiny.size());
  EXPECT_EQ(sha1_to_hex(windows[0].hash), hex_sha1(tiny));
}

// A folder of inputs made by each test's set-up and removed after it, and msxdump-info
// run over them.
class InfoRun : public ::testing::Test {
 protected:
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // A command line that msxdump-info refuses fails the test.
  RunResult run(std::vector<std::string> arguments) {
    Options options;
    std::string error;
    EXPECT_TRUE(parse_arguments(arguments, options, error)) << error;
    return run_info(options, {});
  }

  std::filesystem::path folder_;
};

// A 2 MiB image with three made-up ROMs of 8, 32 and 128 KiB, and a database that knows them.
class KnownRoms : public InfoRun {
 protected:
  void SetUp() override {
    folder_ = msxdump::test::make_temp_folder("info-identify");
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

  const Bytes rom8_ = random_bytes(8 * KiB, 31);
  const Bytes rom32_ = random_bytes(32 * KiB, 32);
  const Bytes rom128_ = random_bytes(128 * KiB, 33);
  Bytes image_ = Bytes(kImageSize, 0xFF);
  std::string database_path_, image_path_;
};

TEST_F(KnownRoms, EachIsFoundWithItsOffsetAndSize) {
  SoftwareDatabase database;
  std::string error;
  ASSERT_EQ(load_software_database(database_path_, database, error), DatabaseLoad::loaded) << error;
  std::vector<Window> windows;
  ASSERT_TRUE(hash_windows(image_, windows));
  const auto matches = identify(image_, windows, database);
  ASSERT_EQ(matches.size(), 3u);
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
  image_ = repeated(rom32_, 64);
  write_file(image_path_, image_);
  const auto result = run({"--db", database_path_, "--json", image_path_});
  EXPECT_EQ(result.status, kExitReport) << result.errors;
  std::string offsets = "\"offsets\":[0";
  for (std::uint32_t offset = 32 * KiB; offset < kImageSize; offset += 32 * KiB) offsets += "," + std::to_string(offset);
  EXPECT_NE(result.output.find(offsets + "]"), std::string::npos) << result.output;
}

TEST_F(KnownRoms, ExtractWritesExactlyTheRomAndKeepsExistingFiles) {
  const std::string target = (folder_ / "game.rom").string();
  auto result = run({"--db", database_path_, "--extract", target, image_path_});
  EXPECT_EQ(result.status, kExitReport) << result.errors;
  EXPECT_EQ(read_file(target), rom128_);  // the largest known ROM found
  EXPECT_NE(result.output.find("Extracted Big"), std::string::npos) << result.output;

  write_file(target, std::string("keep me"));
  result = run({"--db", database_path_, "--extract", target, image_path_});
  EXPECT_EQ(result.status, kExitFailure);
  EXPECT_NE(result.output.find("Not extracted: " + target + " already exists"), std::string::npos) << result.output;
  EXPECT_EQ(read_file(target), Bytes({'k', 'e', 'e', 'p', ' ', 'm', 'e'}));

  result = run({"--db", database_path_, "--extract", target, "--force", image_path_});
  EXPECT_EQ(result.status, kExitReport) << result.errors;
  EXPECT_EQ(read_file(target), rom128_);
  EXPECT_FALSE(std::filesystem::exists(target + ".partial"));
}

TEST_F(KnownRoms, ExtractOfSmallRomAlone) {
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
  EXPECT_FALSE(std::filesystem::exists(target));
}

}  // namespace
}  // namespace msxdump::info::test

namespace msxdump::info::test {
namespace {

// A MAME list of cartridges of several chips, laid out as the real lists lay out R-Type
// (a 256 KiB chip, then a 128 KiB one at 0x40000 loaded again at 0x60000), Sangokushi (two
// 128 KiB chips) and a word processor (a 32 KiB chip, a gap, a 128 KiB one at 0x20000,
// which the list marks baddump); and a 48 KiB ROM, whose size is no power of two. Each
// chip has its CRC-32, as in MAME's lists: with these lists alone, only the windows whose
// CRC-32 they give are hashed with SHA-1, and the cartridges must be found all the same.
class Cartridges : public InfoRun {
 protected:
  void SetUp() override {
    folder_ = msxdump::test::make_temp_folder("info-carts");
    std::filesystem::create_directory(folder_ / "hash");
    const auto rom = [](const char* name, const Bytes& bytes, const char* extra) {
      char crc[9];
      std::snprintf(crc, sizeof crc, "%08x", crc32_compute(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
      return std::string("<rom name=\"") + name + "\" size=\"" + std::to_string(bytes.size()) + "\" crc=\"" + crc +
             "\" sha1=\"" + hex_sha1(bytes) + "\"" + extra + "/>";
    };
    const auto software = [](const char* name, const char* title, const char* slot, std::uint32_t area,
                             const std::string& roms) {
      return std::string("<software name=\"") + name + "\"><description>" + title +
             "</description><year>1988</year><publisher>Maker</publisher><part name=\"cart\" interface=\"msx_cart\">" +
             (slot[0] ? std::string("<feature name=\"slot\" value=\"") + slot + "\"/>" : "") +
             "<dataarea name=\"rom\" size=\"" + std::to_string(area) + "\">" + roms + "</dataarea></part></software>\n";
    };
    write_file(folder_ / "hash" / "msx1_cart.xml",
               "<?xml version=\"1.0\"?>\n<softwarelist name=\"msx1_cart\" description=\"MSX1 cartridges\">\n" +
                   software("rtype", "Two Chips (Japan)", "rtype", 512 * KiB,
                            rom("big", big_, "") + rom("small", small_, " offset=\"0x40000\"") +
                                "<rom size=\"131072\" offset=\"0x60000\" loadflag=\"reload\"/>") +
                   software("sangoku", "Pair (Japan)", "ascii8", 256 * KiB,
                            rom("one", first_, " offset=\"0\"") + rom("two", second_, " offset=\"0x20000\"")) +
                   software("wordpro", "Word Processor (Japan)", "", 256 * KiB,
                            rom("program", program_, "") +
                                rom("dictionary", dictionary_, " status=\"baddump\" offset=\"0x20000\"")) +
                   software("fortyeight", "Forty-Eight (Europe)", "", 48 * KiB, rom("r48", rom48_, "")) +
                   "</softwarelist>\n");
  }
  std::string path(const char* name) const { return (folder_ / name).string(); }
  std::string mame() const { return (folder_ / "hash").string(); }

  // The cartridge as MAME loads its data area.
  Bytes rtype_area() const {
    Bytes area = big_;
    area.insert(area.end(), small_.begin(), small_.end());
    area.insert(area.end(), small_.begin(), small_.end());
    return area;
  }

  const Bytes big_ = random_bytes(256 * KiB, 61);
  const Bytes small_ = random_bytes(128 * KiB, 62);
  const Bytes first_ = random_bytes(128 * KiB, 63);
  const Bytes second_ = random_bytes(128 * KiB, 64);
  const Bytes program_ = random_bytes(32 * KiB, 65);
  const Bytes dictionary_ = random_bytes(128 * KiB, 66);
  const Bytes rom48_ = random_bytes(48 * KiB, 67);
};

// The dump of an R-Type-like cartridge repeats its 512 KiB data area through the image: it
// is one cartridge with both chips, found at every repeat, and --extract writes the whole
// data area as MAME lays it out, the reloaded copy included.
TEST_F(Cartridges, ChipsAtTheirOffsetsAreOneCartridge) {
  write_file(path("dump.rom"), repeated(rtype_area(), 4));
  const auto text = run({"--mame", mame(), "--extract", path("rtype.rom"), path("dump.rom")});
  EXPECT_EQ(text.status, kExitReport) << text.errors;
  EXPECT_NE(text.output.find("Known ROMs found: 1\n  Two Chips (Japan)\n    Found at  0x000000, 512 KiB\n"
                             "    Also at   0x080000 0x100000 0x180000\n"
                             "    Chip      big at +0x000000, 256 KiB\n"
                             "    Chip      small at +0x040000, 128 KiB, again at +0x060000\n"),
            std::string::npos)
      << text.output;
  EXPECT_EQ(read_file(path("rtype.rom")), rtype_area());

  const auto json = run({"--mame", mame(), "--json", path("dump.rom")});
  EXPECT_NE(json.output.find("\"chips\":[{\"name\":\"big\",\"offset\":0,\"size\":262144,\"sha1\":\"" + hex_sha1(big_) +
                             "\",\"grade\":\"good\",\"reloads\":[]},{\"name\":\"small\",\"offset\":262144,\"size\":131072"),
            std::string::npos)
      << json.output;
  EXPECT_NE(json.output.find("\"dumps\":[{\"sha1\":\"" + hex_sha1(rtype_area()) + "\",\"size\":524288,"),
            std::string::npos)
      << json.output;
}

// Where openMSX's database knows the cartridge as its chips without the reloaded copy
// (R-Type as a 384 KiB file), that is the file extracted, and openMSX's entry is shown with
// the cartridge; two chips side by side and a chip after a gap are whole cartridges too.
TEST_F(Cartridges, TheFormOpenMsxKnowsAndOtherLayouts) {
  Bytes chips_only = big_;
  chips_only.insert(chips_only.end(), small_.begin(), small_.end());
  write_file(path("db.xml"), database_xml(software_xml("R-Type Like", "Irem", "1988",
                                                       "<dump><original value=\"true\">GoodMSX</original><megarom><type>"
                                                       "R-Type</type><hash>" + hex_sha1(chips_only) +
                                                           "</hash></megarom></dump>")));
  write_file(path("bare.rom"), chips_only);
  auto result = run({"--mame", mame(), "--db", path("db.xml"), "--extract", path("r384.rom"), path("bare.rom")});
  EXPECT_EQ(result.status, kExitReport) << result.errors;
  EXPECT_EQ(read_file(path("r384.rom")), chips_only);
  EXPECT_NE(result.output.find("Known ROMs found: 1\n"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("    openMSX: good (original: GoodMSX)\n      Title     R-Type Like\n"), std::string::npos)
      << result.output;

  // openMSX knows the pair of chips as one file, which is also a window of the image: it is
  // the cartridge's, not a second ROM.
  Bytes pair = first_;
  pair.insert(pair.end(), second_.begin(), second_.end());
  write_file(path("pair.rom"), pair);
  write_file(path("pairdb.xml"), database_xml(software_xml("Pair", "Koei", "1986",
                                                           "<dump><megarom><type>ASCII8</type><hash>" + hex_sha1(pair) +
                                                               "</hash></megarom></dump>")));
  result = run({"--mame", mame(), "--db", path("pairdb.xml"), "--extract", path("pair-out.rom"), path("pair.rom")});
  EXPECT_EQ(read_file(path("pair-out.rom")), pair) << result.output;
  EXPECT_NE(result.output.find("Known ROMs found: 1\n  Pair (Japan)\n"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("    openMSX: good (listed; originality not stated)\n      Title     Pair\n"),
            std::string::npos)
      << result.output;

  // Whatever the dump holds in the gap, the extracted area has MAME's fill there; the
  // cartridge is as bad as its worst chip.
  Bytes dump = random_bytes(256 * KiB, 68);
  place(dump, 0, program_);
  place(dump, 0x20000, dictionary_);
  write_file(path("wordpro.rom"), repeated(dump, 8));
  result = run({"--mame", mame(), "--extract", path("wordpro-out.rom"), path("wordpro.rom")});
  Bytes area(256 * KiB, 0x00);
  place(area, 0, program_);
  place(area, 0x20000, dictionary_);
  EXPECT_EQ(read_file(path("wordpro-out.rom")), area) << result.output;
  EXPECT_NE(result.output.find("    Chip      dictionary at +0x020000, 128 KiB\n    MAME msx1_cart: bad (status baddump)\n"),
            std::string::npos)
      << result.output;
  EXPECT_NE(result.output.find("Verdict   bad, from MAME msx1_cart (status baddump)"), std::string::npos) << result.output;
}

// A ROM whose size is no power of two is found as a bare file and where a cartridge of
// its size sits in a dump (at 0x0000 of each 64 KiB bank, 0xFF after it), and extracted.
TEST_F(Cartridges, RomOfAnySizeAsBareFileAndInADump) {
  write_file(path("r48.rom"), rom48_);
  auto result = run({"--mame", mame(), "--json", path("r48.rom")});
  EXPECT_NE(result.output.find("\"size\":49152,\"offsets\":[0],\"database\":\"MAME msx1_cart\""), std::string::npos)
      << result.output;

  Bytes bank(64 * KiB, 0xFF);
  place(bank, 0, rom48_);
  write_file(path("dump.rom"), repeated(bank, 32));
  result = run({"--mame", mame(), "--extract", path("out48.rom"), path("dump.rom")});
  EXPECT_EQ(result.status, kExitReport) << result.errors;
  EXPECT_EQ(read_file(path("out48.rom")), rom48_);
  EXPECT_NE(result.output.find("  Forty-Eight (Europe)\n    Found at  0x000000, 48 KiB\n    Also at   0x010000"),
            std::string::npos)
      << result.output;

  // A file of any size is looked up whole: here 1,000,000 bytes that a DAT file lists.
  const Bytes odd = random_bytes(1000000, 69);
  write_file(path("odd.rom"), odd);
  write_file(path("odd.dat"), "clrmamepro ( name \"Odd\" )\ngame ( name \"Odd Size\" rom ( name \"odd.rom\" size 1000000 sha1 " +
                                  hex_sha1(odd) + " ) )\n");
  result = run({"--mame", mame(), "--dat", path("odd.dat"), path("odd.rom")});
  EXPECT_NE(result.output.find("  Odd Size\n    Found at  0x000000, 1000000 bytes\n"), std::string::npos) << result.output;
}

}  // namespace
}  // namespace msxdump::info::test

namespace msxdump::info::test {
namespace {

// An overdump (the ROM twice over) or a modified copy that a larger window matches does
// not win over the good dump inside it; where nothing good lies inside, the largest stays.
TEST(Extract, PrefersAGoodDumpToAnOverdumpOfIt) {
  const auto folder = msxdump::test::make_temp_folder("info-prefer");
  const Bytes rom = random_bytes(128 * KiB, 81);
  const Bytes overdump = repeated(rom, 2);
  const auto entry = [](const char* title, const Bytes& bytes, const char* remark) {
    return software_xml(title, "Maker", "1987", "<dump><megarom><type>ASCII8</type><hash>" + hex_sha1(bytes) +
                                                    "</hash><remark>" + remark + "</remark></megarom></dump>");
  };
  const struct {
    const char* big_remark;
    const char* small_remark;
    std::uint32_t extracted;
  } cases[] = {
      {"[o]", "", 128 * KiB},
      {"hacked by someone", "[a1]", 128 * KiB},
      {"", "", 256 * KiB},
      {"[o]", "[b]", 256 * KiB},
  };
  for (const auto& c : cases) {
    write_file(folder / "db.xml", database_xml(entry("Big", overdump, c.big_remark) + entry("Small", rom, c.small_remark)));
    write_file(folder / "dump.rom", repeated(overdump, 8));
    Options options;
    options.images = {(folder / "dump.rom").string()};
    options.database = (folder / "db.xml").string();
    options.extract = (folder / "out.rom").string();
    options.force = true;
    const RunResult result = run_info(options, {});
    EXPECT_EQ(result.status, kExitReport) << result.errors;
    EXPECT_EQ(read_file(folder / "out.rom").size(), c.extracted) << c.big_remark << " / " << c.small_remark;
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace msxdump::info::test
