// Reading softwaredb.xml: the layout openMSX writes, leniency where it matters, the real file.
#include <gtest/gtest.h>

#include <map>

#include "fixtures.h"
#include "info/databases/softwaredb.h"
#include "test_drive.h"

namespace msxdump::info::test {
namespace {

const std::string kHashA = "0123456789abcdef0123456789abcdef01234567";
const std::string kHashB = "89abcdef0123456789abcdef0123456789abcdef";

const RomEntry* only(const SoftwareDatabase& database, const std::string& hex) {
  Sha1Digest digest{};
  EXPECT_TRUE(sha1_from_hex(hex, digest));
  const auto found = find_roms(database, digest);
  EXPECT_EQ(found.size(), 1u) << hex;
  return found.empty() ? nullptr : found.front();
}

// What xml reads as; a document the reader refuses fails the test with its message.
SoftwareDatabase parsed(const std::string& xml) {
  SoftwareDatabase database;
  std::string error;
  EXPECT_TRUE(parse_software_database(xml, database, error)) << error;
  return database;
}

TEST(SoftwareDatabase, FieldsInAnyOrderAndEveryDumpOfAnEntry) {
  // Title after the dumps, the originality after the ROM, upper-case hex, a CDATA title
  // piece, and a second dump of the same software.
  const std::string xml = database_xml(
      "<software><dump><megarom><hash> " + std::string("0123456789ABCDEF0123456789ABCDEF01234567") +
      " </hash><type>KonamiSCC</type></megarom><original value=\"true\">Author</original></dump>"
      "<dump><rom><hash>" + kHashB + "</hash></rom></dump>"
      "<company>Tom &amp; Jerry&#x2019;s</company><year>1988</year><system>MSX</system>"
      "<title>Quoted \"<![CDATA[<Title>]]>\"</title></software>");
  const SoftwareDatabase database = parsed(xml);
  ASSERT_EQ(database.roms.size(), 2u);

  const RomEntry* a = only(database, kHashA);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->title, "Quoted \"<Title>\"");
  EXPECT_EQ(a->company, "Tom & Jerry\xE2\x80\x99s");
  EXPECT_EQ(a->year, "1988");
  EXPECT_EQ(a->kind, "megarom");
  EXPECT_EQ(a->mapper, "KonamiSCC");
  EXPECT_EQ(a->original, Originality::original);
  EXPECT_EQ(a->original_note, "Author");

  const RomEntry* b = only(database, kHashB);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->title, a->title);
  EXPECT_EQ(b->kind, "rom");
  EXPECT_EQ(b->mapper, "");
  EXPECT_EQ(b->original, Originality::unknown);  // the first dump's verdict is not the second's
}

TEST(SoftwareDatabase, DumpsWithoutUsableSha1AreLeftOut) {
  const std::string xml = database_xml(
      software_xml("Broken", "X", "1990",
                   "<dump><rom><hash>not a hash</hash></rom></dump>"
                   "<dump><rom><hash algo=\"md5\">0123456789abcdef0123456789abcdef</hash></rom></dump>"
                   "<dump><rom><remark>no hash at all</remark></rom></dump>") +
      software_xml("Fine", "Y", "1991", "<dump><rom><hash>" + kHashA + "</hash></rom></dump>") +
      "<unknown><hash>" + kHashB + "</hash></unknown>");
  const SoftwareDatabase database = parsed(xml);
  ASSERT_EQ(database.roms.size(), 1u);
  EXPECT_EQ(database.roms.front().title, "Fine");
  EXPECT_EQ(database.skipped, 2u);
}

// Fields of a ROM count at any depth inside it and nowhere after it; elements nested
// around it change nothing. (Windows' XmlLite takes documents up to 256 levels deep.)
TEST(SoftwareDatabase, NestingInsideAndAroundARom) {
  const auto nest = [](int depth, const std::string& inside) {
    std::string xml;
    for (int i = 0; i < depth; ++i) xml += "<wrap>";
    xml += inside;
    for (int i = 0; i < depth; ++i) xml += "</wrap>";
    return xml;
  };
  const std::string xml = database_xml(nest(
      60, software_xml("Deep", "Z", "1989",
                       "<dump><megarom>" + nest(60, "<type>ASCII8</type><start>0x4000</start>") +
                           "<hash>" + kHashA + "</hash></megarom><type>Konami</type><remark>not the rom's</remark>"
                           "</dump>")));
  const SoftwareDatabase database = parsed(xml);
  const RomEntry* rom = only(database, kHashA);
  ASSERT_NE(rom, nullptr);
  EXPECT_EQ(rom->title, "Deep");
  EXPECT_EQ(rom->mapper, "ASCII8");
  EXPECT_EQ(rom->start, "0x4000");
  EXPECT_EQ(rom->remark, "");
}

TEST(SoftwareDatabase, FaultsAreOneLineMessages) {
  const auto folder = msxdump::test::make_temp_folder("info-db");
  const std::string missing = (folder / "absent.xml").string();
  const std::string malformed = (folder / "malformed.xml").string();
  const std::string empty = (folder / "empty.xml").string();
  write_file(malformed, std::string("<softwaredb>\n<software><title>x</software>\n"));
  write_file(empty, database_xml(""));
  const struct {
    std::string path;
    DatabaseLoad load;
    const char* says;
  } cases[] = {
      {missing, DatabaseLoad::missing, "cannot be opened"},
      {malformed, DatabaseLoad::broken, "line 2"},
      {empty, DatabaseLoad::broken, "lists no ROM dumps"},
  };
  for (const auto& c : cases) {
    SoftwareDatabase database;
    std::string error;
    EXPECT_EQ(load_software_database(c.path, database, error), c.load) << c.path;
    EXPECT_NE(error.find(c.path), std::string::npos) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
  std::filesystem::remove_all(folder);
}

// Debian's openmsx-data, and mame-data's MSX lists when they are there, each loaded
// whole; under Wine the same files are seen through drive Z:.
TEST(SoftwareDatabase, RealDatabaseResolvesAKnownHash) {
  SoftwareDatabase database;
  if (!load_installed_database(database)) GTEST_SKIP() << "openmsx-data's softwaredb.xml is not installed";
  EXPECT_GT(database.roms.size(), 5000u);
  // From the file: <title>1942</title> ... <company>Capcom</company> <year>1987</year>
  // <dump><original value="true">GoodMSX</original><megarom><type>ASCII8</type>
  // <hash>0733cd627467a866846e15caf1770a5594eaf4cc</hash></megarom></dump>
  const RomEntry* rom = only(database, "0733cd627467a866846e15caf1770a5594eaf4cc");
  ASSERT_NE(rom, nullptr);
  EXPECT_EQ(rom->title, "1942");
  EXPECT_EQ(rom->company, "Capcom");
  EXPECT_EQ(rom->year, "1987");
  EXPECT_EQ(rom->mapper, "ASCII8");
  EXPECT_EQ(rom->original, Originality::original);
  EXPECT_EQ(rom->original_note, "GoodMSX");

  SoftwareDatabase merged;
  const auto openmsx_dumps = database.roms.size();
  add_database(merged, std::move(database), {DatabaseKind::openmsx, "softwaredb.xml", {}, 0});
  if (!load_installed_mame_lists(merged)) GTEST_SKIP() << "mame-data's MSX lists are not installed";
  ASSERT_EQ(merged.sources.size(), 3u);
  EXPECT_EQ(merged.sources[0].dumps, openmsx_dumps);
  EXPECT_GT(merged.sources[1].dumps + merged.sources[2].dumps, 1400u);  // msx1_cart and msx2_cart
  std::uint32_t mame_entries = 0;
  for (const auto& entry : merged.roms) mame_entries += entry.database == DatabaseKind::mame;
  EXPECT_EQ(mame_entries, merged.sources[1].dumps + merged.sources[2].dumps);
  // From msx1_cart.xml: <software name="1942"><description>1942 (Japan)</description>
  // <year>1986</year><publisher>ASCII</publisher> ... slot ascii8, crc a27787af.
  Sha1Digest digest{};
  ASSERT_TRUE(sha1_from_hex("0733cd627467a866846e15caf1770a5594eaf4cc", digest));
  const auto both = find_roms(merged, digest);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0]->database, DatabaseKind::openmsx);
  EXPECT_EQ(both[1]->database, DatabaseKind::mame);
  EXPECT_EQ(both[1]->title, "1942 (Japan)");
  EXPECT_EQ(both[1]->list_name, "1942");
  EXPECT_EQ(both[1]->mapper, "ascii8");
  EXPECT_EQ(both[1]->crc32, 0xA27787AFu);

  // The cartridges of two chips or more in the real lists, each put together from its own
  // layout; a chip reloaded to fill the area (a 16 KiB ROM four times over) is no second chip.
  std::map<std::string, const CartridgeLayout*> cartridges;
  for (const auto& entry : merged.roms) {
    if (entry.layout) cartridges[entry.layout->software] = entry.layout.get();
  }
  std::string names;
  for (const auto& [name, layout] : cartridges) names += name + " ";
  EXPECT_EQ(names, "ashguin3a ec700 natjis quinpl rtype sangokua ");
  ASSERT_EQ(cartridges.count("rtype"), 1u);
  const CartridgeLayout& rtype = *cartridges["rtype"];
  EXPECT_EQ(rtype.area_size, 512 * 1024u);
  ASSERT_EQ(rtype.pieces.size(), 3u);
  EXPECT_EQ(rtype.pieces[1].offset, 0x40000u);
  EXPECT_EQ(rtype.pieces[1].name, "lh2309hb");
  EXPECT_TRUE(rtype.pieces[2].reload);
  EXPECT_EQ(rtype.pieces[2].offset, 0x60000u);
  EXPECT_EQ(cartridges["ec700"]->pieces[1].size, 384 * 1024u);
}

}  // namespace
}  // namespace msxdump::info::test
