// Every database merged: openMSX's copies as openMSX reads them, MAME's lists, DAT files
// in both formats, the grade each gives, and the mapper cross-check of the real lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include <map>

#include "fixtures.h"
#include "info/analysis/crc32_hex.h"
#include "info/databases/dat_file.h"
#include "info/databases/load.h"
#include "info/databases/mame_list.h"
#include "info/judgement/grade.h"
#include "info/judgement/romtype.h"
#include "info/judgement/verdict.h"
#include "test_drive.h"

namespace msxdump::info::test {
namespace {

const std::string kHashA = "0123456789abcdef0123456789abcdef01234567";
const std::string kHashB = "89abcdef0123456789abcdef0123456789abcdef";
const std::string kHashC = "00112233445566778899aabbccddeeff00112233";

Sha1Digest digest(const std::string& hex) {
  Sha1Digest d{};
  EXPECT_TRUE(sha1_from_hex(hex, d)) << hex;
  return d;
}

std::string megarom(const std::string& hash, const std::string& type, const std::string& original = "") {
  return "<dump>" + original + "<megarom><type>" + type + "</type><hash>" + hash + "</hash></megarom></dump>";
}

class Databases : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = msxdump::test::make_temp_folder("info-dbs"); }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string path(const char* name) const { return (folder_ / name).string(); }
  std::filesystem::path folder_;
};

// A personal softwaredb.xml of one entry is read with the system's, not instead of it;
// where both list a dump, the personal entry is the one openMSX takes. A personal copy
// that will not parse is skipped with one line, and the system's is still read.
TEST_F(Databases, PersonalCopyDoesNotHideTheSystems) {
  write_file(path("user.xml"), database_xml(software_xml("Mine", "Me", "2024", megarom(kHashA, "ASCII16"))));
  write_file(path("system.xml"), database_xml(software_xml("Theirs", "Maker", "1986", megarom(kHashA, "KonamiSCC")) +
                                              software_xml("Other", "Maker", "1987", megarom(kHashB, "Konami"))));
  write_file(path("broken.xml"), std::string("<softwaredb><software>"));
  for (const bool broken_user : {false, true}) {
    LoadedDatabases loaded;
    std::string error;
    const std::string user = broken_user ? path("broken.xml") : path("user.xml");
    ASSERT_TRUE(load_databases({}, {user, path("system.xml")}, {}, loaded, error)) << error;
    const SoftwareDatabase& database = loaded.database;
    ASSERT_EQ(database.sources.size(), broken_user ? 1u : 2u);
    EXPECT_EQ(database.sources.back().path, path("system.xml"));
    EXPECT_EQ(database.sources.back().dumps, 2u);
    const auto a = find_roms(database, digest(kHashA));
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0]->title, broken_user ? "Theirs" : "Mine");
    ASSERT_EQ(find_roms(database, digest(kHashB)).size(), 1u);
    EXPECT_EQ(loaded.warnings.empty(), !broken_user) << loaded.warnings;
    if (broken_user) {
      EXPECT_NE(loaded.warnings.find(path("broken.xml")), std::string::npos);
      EXPECT_EQ(loaded.warnings.find('\n'), loaded.warnings.size() - 1) << loaded.warnings;
    }
  }
}

// With a system database of many dumps, the personal copy's entry for each dump it
// holds is the only openMSX entry found for it, however the hashes fall: the index must not
// be searched while the system's entries are being added to it.
TEST_F(Databases, PersonalCopyOverridesEveryDumpItHolds) {
  std::string user, system;
  std::vector<std::string> hashes;
  for (std::uint32_t i = 0; i < 400; ++i) {
    hashes.push_back(hex_sha1(random_bytes(16, 1000 + i)));
    if (i % 7 == 0) {
      user += software_xml("Mine", "Me", "2024",
                           megarom(hashes.back(), "ASCII16", "<original value=\"false\">Bad</original>"));
    }
    system += software_xml("Theirs", "Maker", "1986", megarom(hashes.back(), "ASCII8"));
  }
  write_file(path("user.xml"), database_xml(user));
  write_file(path("system.xml"), database_xml(system));
  LoadedDatabases loaded;
  std::string error;
  ASSERT_TRUE(load_databases({}, {path("user.xml"), path("system.xml")}, {}, loaded, error)) << error;
  for (std::uint32_t i = 0; i < hashes.size(); ++i) {
    const auto found = find_roms(loaded.database, digest(hashes[i]));
    ASSERT_EQ(found.size(), 1u) << "dump " << i;
    EXPECT_EQ(found[0]->title, i % 7 == 0 ? "Mine" : "Theirs") << "dump " << i;
    EXPECT_EQ(judge(found).best.grade, i % 7 == 0 ? Grade::bad : Grade::good) << "dump " << i;
  }
}

TEST(MameList, SlotsStatusesAndSaveRam) {
  const std::string xml =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE softwarelist SYSTEM \"softwarelist.dtd\">\n"
      "<softwarelist name=\"msx1_cart\" description=\"MSX1 cartridges\">\n"
      "<software name=\"koei\"><description>Koei Game (Japan)</description><year>1987</year>"
      "<publisher>Koei</publisher><part name=\"cart\" interface=\"msx_cart\">"
      "<feature name=\"slot\" value=\"ascii8_sram\"/><dataarea name=\"rom\" size=\"131072\">"
      "<rom name=\"k.rom\" size=\"131072\" crc=\"a27787af\" sha1=\"" + kHashA + "\"/></dataarea>"
      "<dataarea name=\"sram\" size=\"32768\"/></part></software>\n"
      // The slot after the data area, a bad dump, and a rom that was never dumped.
      "<software name=\"bad\" cloneof=\"koei\"><description>Bad One (Japan, alt)</description>"
      "<part name=\"cart\" interface=\"msx_cart\"><dataarea name=\"rom\" size=\"32768\">"
      "<rom name=\"b.rom\" size=\"32768\" crc=\"00000001\" sha1=\"" + kHashB + "\" status=\"baddump\"/>"
      "<rom name=\"n.rom\" size=\"32768\" status=\"nodump\"/></dataarea>"
      "<feature name=\"slot\" value=\"konami_scc\"/></part></software>\n"
      "<software name=\"plain\"><description>Plain</description><part name=\"cart\" interface=\"msx_cart\">"
      "<dataarea name=\"rom\" size=\"16384\"><rom name=\"p.rom\" size=\"16384\" crc=\"00000002\" sha1=\"" +
      kHashC + "\"/></dataarea></part></software>\n</softwarelist>\n";
  SoftwareDatabase list;
  std::string name, error;
  ASSERT_TRUE(parse_mame_list(xml, list, name, error)) << error;
  EXPECT_EQ(name, "msx1_cart");
  ASSERT_EQ(list.roms.size(), 3u);
  const struct {
    std::string hash;
    const char* title;
    const char* romtype;
    Grade grade;
  } cases[] = {
      {kHashA, "Koei Game (Japan)", "ASCII8SRAM32", Grade::good},
      {kHashB, "Bad One (Japan, alt)", "KonamiSCC", Grade::bad},  // the status, not the alt
      {kHashC, "Plain", "Mirrored", Grade::good},
  };
  for (const auto& c : cases) {
    const auto found = find_roms(list, digest(c.hash));
    ASSERT_EQ(found.size(), 1u) << c.title;
    EXPECT_EQ(found[0]->title, c.title);
    EXPECT_EQ(mame_romtype(*found[0]).name, c.romtype) << c.title;
    EXPECT_EQ(grade_entry(*found[0]).grade, c.grade) << c.title;
  }
  EXPECT_EQ(find_roms(list, digest(kHashA))[0]->company, "Koei");
  EXPECT_EQ(find_roms(list, digest(kHashA))[0]->crc32, 0xA27787AFu);
  EXPECT_FALSE(parse_mame_list("<datafile/>", list, name, error));
}

// Grades come from flags and whole words, never from letters inside a word; the reason
// names the flag. Titles (MAME's descriptions, DAT names) carry flags only; openMSX's
// remarks are free text, read by whole word and by " / " part.
TEST(Grade, FlagsAndWholeWords) {
  enum Where { title, remark };
  const struct {
    Where where;
    const char* text;
    Grade grade;
    const char* reason;
  } cases[] = {
      {title, "", Grade::good, ""},
      {title, "Game (Japan)", Grade::good, ""},
      {title, "Game (1986)(Maker)[!]", Grade::good, ""},
      {title, "Chack'n Pop (Japan)", Grade::good, ""},
      {title, "Hacker (1985)(Activision)(US)", Grade::good, ""},
      {title, "Alternate Reality (Europe)", Grade::good, ""},
      {title, "Game (Japan) (Alt 1)", Grade::alternative, "(Alt 1)"},
      {title, "Game (Japan, alt 2)", Grade::alternative, "(Japan, alt 2)"},
      {title, "Game (1986)(Maker)[a2]", Grade::alternative, "[a2]"},
      {title, "Game [b1]", Grade::bad, "[b1]"},
      {title, "Game [a][b]", Grade::bad, "[b]"},
      {title, "Game [o2]", Grade::modified, "[o2]"},
      {title, "Game [h Prosoft]", Grade::modified, "[h Prosoft]"},
      {title, "Game [T+Eng]", Grade::modified, "[T+Eng]"},
      {title, "Game [t1]", Grade::modified, "[t1]"},
      {title, "Game [f1]", Grade::modified, "[f1]"},
      {title, "Game [cr Ulver]", Grade::modified, "[cr Ulver]"},
      {title, "Game (Hack)", Grade::modified, "(Hack)"},
      {title, "Game (Korea, hacked?)", Grade::modified, "(Korea, hacked?)"},
      {title, "Game (bad 2?)", Grade::bad, "(bad 2?)"},
      {title, "[beta]", Grade::good, ""},  // a word in brackets is no flag
      {title, "Game [RC-751]", Grade::good, ""},  // a catalogue number
      {remark, "Bad", Grade::bad, "Bad"},
      {remark, "Piracy is bad m'kay", Grade::good, ""},
      {remark, "a2", Grade::alternative, "a2"},
      {remark, "[RC-718] / a3", Grade::alternative, "a3"},
      {remark, "a4", Grade::alternative, "a4"},
      {remark, "[a1][!]", Grade::alternative, "[a1]"},
      {remark, "Unhacked", Grade::good, ""},
      {remark, "Chack'n Pop", Grade::good, ""},
      {remark, "overdump", Grade::modified, "overdump"},
      {remark, "Prototype [o1]", Grade::modified, "[o1]"},
      {remark, "[RC-751] / French Translation by Django", Grade::modified, "French Translation by Django"},
      {remark, "Ulver crack", Grade::modified, "Ulver crack"},
      {remark, "GDX Conversion", Grade::modified, "GDX Conversion"},
      {remark, "cheat version", Grade::modified, "cheat version"},
      {remark, "[cracked] bad sound on intro", Grade::modified, "[cracked]"},
      {remark, "hacked by RicBit", Grade::modified, "hacked by RicBit"},
  };
  for (const auto& c : cases) {
    RomEntry openmsx;
    openmsx.remark = c.text;
    RomEntry dat;
    dat.database = DatabaseKind::dat;
    dat.title = c.text;
    const Grading grading = grade_entry(c.where == remark ? openmsx : dat);
    EXPECT_EQ(grading.grade, c.grade) << c.text;
    const std::string reason = c.grade == Grade::good ? "" : (c.where == remark ? "remark " : "") + std::string(c.reason);
    if (c.grade != Grade::good) {
      EXPECT_EQ(grading.reason, reason) << c.text;
    }
  }
  // MAME's own word for a bad dump is its status; openMSX's is its originality note.
  RomEntry mame;
  mame.database = DatabaseKind::mame;
  mame.title = "Chack'n Pop (Japan)";
  EXPECT_EQ(grade_entry(mame).grade, Grade::good);
  mame.status = "baddump";
  EXPECT_EQ(grade_entry(mame).grade, Grade::bad);
  EXPECT_EQ(grade_entry(mame).reason, "status baddump");
  RomEntry unhacked;
  unhacked.original = Originality::not_original;
  unhacked.original_note = "Unhacked";
  EXPECT_EQ(grade_entry(unhacked).grade, Grade::modified);  // not original, whatever the note says
  EXPECT_EQ(grade_entry(unhacked).reason, "not original: Unhacked");
}

// The same games in a Logiqx DAT and a clrmamepro one give the same grades.
TEST(DatFile, BothFormatsGradeTheSameWay) {
  const struct {
    const char* game;
    std::string sha1;
    const char* crc;
    const char* status;
    Grade grade;
  } games[] = {
      {"Game (Japan)", kHashA, "11111111", "", Grade::good},
      {"Game (Japan) (Alt 1)", kHashB, "22222222", "", Grade::alternative},
      {"Game (1986)(Maker)[h Group]", kHashC, "33333333", "", Grade::modified},
      {"Other (Europe)", "", "44444444", "baddump", Grade::bad},
  };
  std::string logiqx = "<?xml version=\"1.0\"?>\n<datafile><header><name>Test - MSX</name></header>\n";
  std::string clrmamepro = "clrmamepro (\n\tname \"Test - MSX\"\n\tdescription \"Test (with (parentheses))\"\n)\n\n";
  for (const auto& g : games) {
    const std::string sha1 = g.sha1.empty() ? "" : " sha1=\"" + g.sha1 + "\"";
    const std::string status = g.status[0] ? std::string(" status=\"") + g.status + "\"" : "";
    logiqx += std::string("<game name=\"") + g.game + "\"><description>" + g.game + "</description><rom name=\"" +
              g.game + ".rom\" size=\"32768\" crc=\"" + g.crc + "\"" + sha1 + status + "/></game>\n";
    clrmamepro += std::string("game (\n\tname \"") + g.game + "\"\n\trom ( name \"" + g.game + ".rom\" size 32768 crc " +
                  g.crc + (g.sha1.empty() ? "" : " sha1 " + g.sha1) + (g.status[0] ? std::string(" flags ") + g.status : "") +
                  " )\n)\n";
  }
  logiqx += "</datafile>\n";
  for (const std::string& text : {logiqx, clrmamepro}) {
    SoftwareDatabase dat;
    std::string name, error;
    ASSERT_TRUE(parse_dat_file(text, dat, name, error)) << error << "\n" << text;
    EXPECT_EQ(name, "Test - MSX");
    ASSERT_EQ(dat.roms.size(), 4u) << text;
    for (const auto& g : games) {
      std::uint32_t crc = 0;
      ASSERT_TRUE(crc32_from_hex(g.crc, crc));
      const auto found = g.sha1.empty() ? find_roms_by_crc32(dat, crc, 32768) : find_roms(dat, digest(g.sha1));
      ASSERT_EQ(found.size(), 1u) << g.game;
      EXPECT_EQ(found[0]->title, g.game);
      EXPECT_EQ(grade_entry(*found[0]).grade, g.grade) << g.game << " in\n" << text;
    }
  }
  SoftwareDatabase dat;
  std::string name, error;
  for (const char* broken : {"game ( name \"x\" rom ( crc 11111111 )", "<datafile><game/></datafile>", "plain words"}) {
    EXPECT_FALSE(parse_dat_file(broken, dat, name, error)) << broken;
    EXPECT_FALSE(error.empty()) << broken;
  }
}

// The reason a broken clrmamepro file is refused for is one line: a quote left open does
// not bring the rest of the file (line feeds and all) into the message.
TEST(DatFile, UnclosedBlockReasonIsOneShortLine) {
  SoftwareDatabase dat;
  std::string name, error;
  ASSERT_FALSE(parse_dat_file("game ( name \"x\" rom ( crc 11111111 )", dat, name, error));
  EXPECT_NE(error.find("(a block \"game\" is not closed)"), std::string::npos) << error;
  const std::string open_quote = "clrmamepro ( name \"Test\" )\n\"game (\n\tname x\n" + std::string(500, 'y') + "\n";
  ASSERT_FALSE(parse_dat_file(open_quote, dat, name, error));
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  EXPECT_NE(error.find("(a block \"game (...\" is not closed)"), std::string::npos) << error;
  // Cut short, never through a UTF-8 sequence.
  const std::string long_word = std::string(63, 'a') + "\xC3\xA9" + std::string(100, 'b') + " x";
  ASSERT_FALSE(parse_dat_file(long_word, dat, name, error));
  EXPECT_NE(error.find("(a block \"" + std::string(63, 'a') + "...\" is not closed)"), std::string::npos) << error;
}

// A byte order mark before clrmamepro's header keeps the header's name; a Latin-1 Logiqx
// file that declares no encoding is refused with a reason that says so.
TEST(DatFile, ByteOrderMarkAndUndeclaredEncoding) {
  SoftwareDatabase dat;
  std::string name, error;
  ASSERT_TRUE(parse_dat_file("\xEF\xBB\xBF" "clrmamepro (\n\tname \"Marked - MSX\"\n)\n"
                             "game ( name \"Game\" rom ( name \"g.rom\" size 8192 crc 11111111 ) )\n",
                             dat, name, error))
      << error;
  EXPECT_EQ(name, "Marked - MSX");
  const std::string latin1 = "<?xml version=\"1.0\"?>\n<datafile><header><name>Test</name></header>\n"
                             "<game name=\"Caf\xE9\"><rom name=\"c.rom\" size=\"8192\" crc=\"22222222\"/></game>\n"
                             "</datafile>\n";
  EXPECT_FALSE(parse_dat_file(latin1, dat, name, error));
  EXPECT_NE(error.find("not UTF-8 and its XML declaration names no encoding"), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

// The sort that puts a table in hash order in place, cycle by cycle, against the standard
// library's stable sort: tables with many equal hashes, entries without a SHA-1, in
// every order, and the texts each entry holds move with it.
TEST(SortByHash, EqualsAStableSortInPlace) {
  std::mt19937 generator(41);
  for (const std::size_t count : {0u, 1u, 2u, 7u, 1000u}) {
    RomTable table;
    std::vector<RomEntry> reference;
    for (std::size_t i = 0; i < count; ++i) {
      RomEntry rom;
      rom.has_sha1 = generator() % 5 != 0;
      if (rom.has_sha1) rom.hash[generator() % 3] = static_cast<std::uint8_t>(generator() % 4);
      rom.crc32 = static_cast<std::uint32_t>(i);  // the entry's place before the sort
      rom.title = "entry " + std::to_string(i);
      table.push_back(rom);
      reference.push_back(rom);
    }
    sort_by_hash(table);
    std::stable_sort(reference.begin(), reference.end(), [](const RomEntry& a, const RomEntry& b) {
      return a.has_sha1 != b.has_sha1 ? !a.has_sha1 : a.hash < b.hash;
    });
    ASSERT_EQ(table.size(), reference.size());
    for (std::size_t i = 0; i < count; ++i) {
      EXPECT_EQ(table[i].crc32, reference[i].crc32) << count << " entries, at " << i;
      EXPECT_EQ(table[i].title, "entry " + std::to_string(table[i].crc32)) << count << " entries, at " << i;
    }
  }
}

// A DAT gives the same entries in every encoding it comes in: UTF-8 with or without a
// byte order mark, UTF-16 either way round with one (both formats), and a clrmamepro file
// in Windows-1252. The title holds a letter of Latin-1, two of 1252's own (curly quotes)
// and the euro sign, which is 0x80 there.
TEST(DatFile, EveryEncodingGivesTheSameEntries) {
  const std::u16string logiqx =
      u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<datafile><header><name>Caf\u00e9 \u20ac</name></header>\n"
      u"<game name=\"Caf\u00e9 \u201cQuest\u201d \u20ac\"><rom name=\"c.rom\" size=\"8192\" crc=\"22222222\"/></game>\n"
      u"</datafile>\n";
  const std::u16string clrmamepro =
      u"clrmamepro ( name \"Caf\u00e9 \u20ac\" )\n"
      u"game ( name \"Caf\u00e9 \u201cQuest\u201d \u20ac\" rom ( name \"c.rom\" size 8192 crc 22222222 ) )\n";
  const auto utf16 = [](const std::u16string& text, bool big_endian) {
    std::string bytes = big_endian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t unit : text) {
      const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
      bytes += big_endian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
  };
  const auto utf8 = [](const std::u16string& text) {
    std::string bytes;
    for (const char16_t unit : text) {
      if (unit < 0x80) {
        bytes += static_cast<char>(unit);
      } else if (unit < 0x800) {
        bytes += {static_cast<char>(0xC0 | (unit >> 6)), static_cast<char>(0x80 | (unit & 0x3F))};
      } else {
        bytes += {static_cast<char>(0xE0 | (unit >> 12)), static_cast<char>(0x80 | ((unit >> 6) & 0x3F)),
                  static_cast<char>(0x80 | (unit & 0x3F))};
      }
    }
    return bytes;
  };
  const auto windows_1252 = [](const std::u16string& text) {
    std::string bytes;
    for (const char16_t unit : text) {
      bytes += unit == u'\u20ac' ? '\x80' : unit == u'\u201c' ? '\x93' : unit == u'\u201d' ? '\x94'
                                                                       : static_cast<char>(unit);
    }
    return bytes;
  };
  std::string logiqx_utf8 = utf8(logiqx);
  logiqx_utf8.replace(logiqx_utf8.find("UTF-16"), 6, "UTF-8");
  const struct {
    const char* form;
    std::string file;
  } cases[] = {
      {"Logiqx in UTF-8", logiqx_utf8},
      {"Logiqx in UTF-8 with a byte order mark", "\xEF\xBB\xBF" + logiqx_utf8},
      {"Logiqx in UTF-16 LE", utf16(logiqx, false)},
      {"Logiqx in UTF-16 BE", utf16(logiqx, true)},
      {"clrmamepro in UTF-8", utf8(clrmamepro)},
      {"clrmamepro in UTF-8 with a byte order mark", "\xEF\xBB\xBF" + utf8(clrmamepro)},
      {"clrmamepro in UTF-16 LE", utf16(clrmamepro, false)},
      {"clrmamepro in UTF-16 BE", utf16(clrmamepro, true)},
      {"clrmamepro in Windows-1252", windows_1252(clrmamepro)},
  };
  for (const auto& c : cases) {
    SoftwareDatabase dat;
    std::string name, error;
    ASSERT_TRUE(parse_dat_file(c.file, dat, name, error)) << c.form << ": " << error;
    EXPECT_EQ(name, "Caf\xC3\xA9 \xE2\x82\xAC") << c.form;
    const auto found = find_roms_by_crc32(dat, 0x22222222u, 8192);
    ASSERT_EQ(found.size(), 1u) << c.form;
    EXPECT_EQ(found[0]->title, "Caf\xC3\xA9 \xE2\x80\x9CQuest\xE2\x80\x9D \xE2\x82\xAC") << c.form;
  }
}

// openMSX's "Bad" and MAME's baddump are bad; the best grade wins the verdict; mappers that
// differ are said, with the one openMSX takes.
TEST(Verdict, GradesAndMappersAcrossDatabases) {
  RomEntry bad_openmsx;
  bad_openmsx.kind = "megarom";
  bad_openmsx.mapper = "KonamiSCC";
  bad_openmsx.original = Originality::not_original;
  bad_openmsx.original_note = "Bad";
  RomEntry baddump;
  baddump.database = DatabaseKind::mame;
  baddump.mapper = "ascii8";
  baddump.status = "baddump";
  RomEntry translated = bad_openmsx;
  translated.original_note = "Translated";
  RomEntry verified = bad_openmsx;
  verified.original = Originality::original;
  verified.original_note = "GoodMSX";
  verified.remark = "[a1]";

  EXPECT_EQ(grade_entry(bad_openmsx).grade, Grade::bad);
  EXPECT_EQ(grade_entry(baddump).grade, Grade::bad);
  EXPECT_EQ(grade_entry(translated).grade, Grade::modified);
  EXPECT_EQ(grade_entry(verified).grade, Grade::alternative);
  EXPECT_EQ(grade_entry(verified).reason, "remark [a1]");

  const DumpVerdict split = judge({&baddump, &translated});
  EXPECT_EQ(split.best.grade, Grade::modified);
  EXPECT_FALSE(split.mappers_agree);
  EXPECT_EQ(split.openmsx_uses, "KonamiSCC");
  baddump.mapper = "konami_scc";
  EXPECT_TRUE(judge({&baddump, &translated}).mappers_agree);
  const DumpVerdict alone = judge({&baddump});
  EXPECT_EQ(alone.best.grade, Grade::bad);
  EXPECT_EQ(alone.openmsx_uses, "");
}

// Debian's two databases side by side: every MAME slot has an openMSX name or is known to
// have none, and across the dumps both list, every mapper difference is one expected.
TEST(RealDatabases, MameSlotsMapAndMappersCrossCheck) {
  SoftwareDatabase database;
  if (!load_installed_database(database)) GTEST_SKIP() << "openmsx-data's softwaredb.xml is not installed";
  SoftwareDatabase openmsx_only = database;
  SoftwareDatabase merged;
  add_database(merged, std::move(openmsx_only), {DatabaseKind::openmsx, "softwaredb.xml", {}, 0});
  if (!load_installed_mame_lists(merged)) GTEST_SKIP() << "mame-data's MSX lists are not installed";

  std::map<std::string, int> slots_without_equivalent;
  for (const auto& rom : merged.roms) {
    if (rom.database != DatabaseKind::mame) continue;
    const MameRomType type = mame_romtype(rom);
    EXPECT_FALSE(type.unknown_slot) << rom.list_name << " slot " << rom.mapper;
    if (type.no_equivalent) ++slots_without_equivalent[rom.mapper];
    if (!type.no_equivalent && !type.unknown_slot) {
      EXPECT_EQ(canonical_romtype(type.name), type.name) << rom.list_name << " slot " << rom.mapper;
    }
  }

  // "openMSX name / MAME name" for each kind of difference, with how often it occurs.
  const std::map<std::string, int> expected = {
#include "mapper_differences.inc"
  };
  std::map<std::string, int> differences;
  int both = 0, agree = 0;
  for (std::size_t i = 0; i < merged.roms.size();) {
    std::size_t end = i;
    while (end < merged.roms.size() && merged.roms[end].hash == merged.roms[i].hash) ++end;
    const RomEntry* openmsx = nullptr;
    const RomEntry* mame = nullptr;
    for (std::size_t j = i; j < end; ++j) {
      const RomEntry& rom = merged.roms[j];
      if (rom.database == DatabaseKind::openmsx && openmsx == nullptr) openmsx = &rom;
      if (rom.database == DatabaseKind::mame && mame == nullptr) mame = &rom;
    }
    i = end;
    if (openmsx == nullptr || mame == nullptr) continue;
    ++both;
    const std::string ours = entry_mapper(*openmsx).name;
    const std::string theirs = entry_mapper(*mame).name;
    if (same_mapper(ours, theirs)) {
      ++agree;
    } else {
      ++differences[(ours.empty() ? "none" : ours) + " / " + (theirs.empty() ? "none" : theirs)];
    }
  }
  std::printf("SHA-1s in both openMSX and MAME: %d; mappers agree: %d; differ: %d\n", both, agree, both - agree);
  for (const auto& [pair, count] : differences) std::printf("  %4d  %s\n", count, pair.c_str());
  EXPECT_GT(both, 1000);
  EXPECT_EQ(differences, expected);

  const auto found = find_roms(merged, digest("0733cd627467a866846e15caf1770a5594eaf4cc"));
  ASSERT_EQ(found.size(), 2u);
  for (const RomEntry* rom : found) {
    EXPECT_EQ(entry_mapper(*rom).name, "ASCII8") << rom->title;
    EXPECT_EQ(grade_entry(*rom).grade, Grade::good) << rom->title;
  }
}

}  // namespace
}  // namespace msxdump::info::test
