// The mapper as openMSX's -romtype takes it: every <type> word of Debian's softwaredb.xml
// (openmsx-data 18.0), plain ROMs without a type and with a start address, and how the
// report shows the database's own words beside the name.
#include <gtest/gtest.h>

#include <set>

#include "fixtures.h"
#include "info/databases/database.h"
#include "info/judgement/romtype.h"
#include "info/output/render_json.h"
#include "info/output/render_text.h"

namespace msxdump::info::test {
namespace {

// Only the three fields that decide the mapper are set; the others keep their defaults. An empty
// type or start stands for an element missing from the database. Pass an empty string for that,
// not null, since the pointers are assigned to strings.
RomEntry entry(const char* kind, const char* type, const char* start = "") {
  RomEntry rom;
  rom.kind = kind;
  rom.mapper = type;
  rom.start = start;
  return rom;
}

// The kind has to go with the type, because the same empty word gives different results: a plain
// ROM becomes Mirrored, while a megarom gets an empty name. The start address matters as well, so
// "Normal" with 0x4000 gives Normal4000 but with 0x2000 stays Normal.
TEST(RomType, EveryWordOfTheRealDatabaseAndThePlainRomCases) {
  const struct {
    const char* kind;
    const char* type;
    const char* start;
    const char* expected;
  } cases[] = {
      // <megarom><type> words, as the file spells them.
      {"megarom", "16kb", "", "16kB"},
      {"megarom", "ASCII16", "", "ASCII16"},
      {"megarom", "ASCII16SRAM2", "", "ASCII16SRAM2"},
      {"megarom", "ASCII16SRAM8", "", "ASCII16SRAM8"},
      {"megarom", "ASCII8", "", "ASCII8"},
      {"megarom", "ASCII8SRAM2", "", "ASCII8SRAM2"},
      {"megarom", "ASCII8SRAM8", "", "ASCII8SRAM8"},
      {"megarom", "AlQuran", "", "AlQuran"},
      {"megarom", "AlQuranDecoded", "", "AlQuranDecoded"},
      {"megarom", "Arc", "", "Arc"},
      {"megarom", "ColecoMegaCart", "", "ColecoMegaCart"},
      {"megarom", "CrossBlaim", "", "CrossBlaim"},
      {"megarom", "GameMaster2", "", "GameMaster2"},
      {"megarom", "GenericKonami", "", "8kB"},
      {"megarom", "Halnote", "", "Halnote"},
      {"megarom", "HamarajaNight", "", "HamarajaNight"},
      {"megarom", "HarryFox", "", "HarryFox"},
      {"megarom", "KoeiSRAM32", "", "KoeiSRAM32"},
      {"megarom", "Konami", "", "Konami"},
      {"megarom", "KonamiSCC", "", "KonamiSCC"},
      {"megarom", "KonamiUltimateCollection", "", "KonamiUltimateCollection"},
      {"megarom", "MSXWrite", "", "MSXWrite"},
      {"megarom", "Majutsushi", "", "Majutsushi"},
      {"megarom", "Manbow2_2", "", "Manbow2_2"},
      {"megarom", "MatraCompilation", "", "MatraCompilation"},
      {"megarom", "Mirrored4000", "", "Mirrored4000"},
      {"megarom", "NettouYakyuu", "", "NettouYakyuu"},
      {"megarom", "Normal", "", "Normal"},
      {"megarom", "Page12", "", "Page12"},
      {"megarom", "R-Type", "", "R-Type"},
      {"megarom", "RBSC_Flash_KonamiSCC", "", "RBSC_Flash_KonamiSCC"},
      {"megarom", "ReproCartridgeV1", "", "ReproCartridgeV1"},
      {"megarom", "ReproCartridgeV2", "", "ReproCartridgeV2"},
      {"megarom", "SuperLodeRunner", "", "SuperLodeRunner"},
      {"megarom", "SuperSwangi", "", "SuperSwangi"},
      {"megarom", "Wizardry", "", "Wizardry"},
      {"megarom", "Zemina126in1", "", "Zemina126in1"},
      {"megarom", "Zemina80in1", "", "Zemina80in1"},
      {"megarom", "Zemina90in1", "", "Zemina90in1"},
      {"megarom", "dooly", "", "Dooly"},
      {"megarom", "manbow2", "", "Manbow2"},
      // <rom><type> words, with and without <start>.
      {"rom", "Keyboardmaster", "", "KeyboardMaster"},
      {"rom", "MatraInk", "", "MatraInk"},
      {"rom", "Normal", "", "Normal"},
      {"rom", "Normal", "0x4000", "Normal4000"},
      {"rom", "Normal", "0x8000", "Normal8000"},
      {"rom", "Playball", "", "PlayBall"},
      {"rom", "Synthesizer", "", "Synthesizer"},
      {"rom", "page23", "", "Page23"},
      // A plain ROM without a type is mirrored; a start address goes into the name.
      {"rom", "", "", "Mirrored"},
      {"rom", "", "0x4000", "Mirrored4000"},
      {"rom", "", "0xc000", "MirroredC000"},
      {"rom", "mirrored", "0x0000", "Mirrored0000"},
      {"rom", "Normal", "0x0000", "Normal0000"},
      {"rom", "Normal", "0x2000", "Normal"},  // not an address openMSX names a type after
      // Aliases, and what no table knows.
      {"megarom", "SCC", "", "KonamiSCC"},
      {"megarom", "RTYPE", "", "R-Type"},
      {"rom", "ROMBAS", "", "Normal8000"},
      {"megarom", "FutureMapper", "", "FutureMapper"},
      {"megarom", "", "", ""},
  };
  for (const auto& c : cases) {
    const RomEntry rom = entry(c.kind, c.type, c.start);
    const RomType type = openmsx_romtype(rom);
    // The brackets keep an empty type or start visible in a failure message, as in "rom []
    // [0x4000]".
    const std::string what = std::string(c.kind) + " [" + c.type + "] [" + c.start + "]";
    EXPECT_EQ(type.name, c.expected) << what;
    // The flag is worked out from the table row rather than listed in it. It is set when the name
    // is not letter for letter the database's word, as with 16kb and 16kB, or when a start address
    // is given. So "Normal" at 0x2000 sets it although the name stays Normal, and a megarom
    // without a type leaves it clear because both strings are empty.
    EXPECT_EQ(type.differs_from_database, type.name != c.type || c.start[0] != '\0') << what;
  }
}

TEST(RomType, ReportShowsTheDatabaseWordsOnlyWhereTheyDiffer) {
  // Each expected line ends in its newline, so a note added after the closing bracket fails the
  // case. That is how the KonamiSCC row proves that nothing is said about the database when its
  // word and the name agree.
  const struct {
    RomEntry rom;
    const char* line;
  } cases[] = {
      {entry("megarom", "KonamiSCC"), "Mapper    KonamiSCC (megarom)\n"},
      {entry("megarom", "GenericKonami"), "Mapper    8kB (megarom; database: GenericKonami)\n"},
      {entry("rom", "page23"), "Mapper    Page23 (plain ROM; database: page23)\n"},
      {entry("rom", ""), "Mapper    Mirrored (plain ROM; database: no type)\n"},
      {entry("rom", "Normal", "0x4000"), "Mapper    Normal4000 (plain ROM; database: Normal, starts at 0x4000)\n"},
      {entry("megarom", ""), "Mapper    unknown (megarom; the database names none)\n"},
  };
  // The report keeps a pointer to this database, so it is declared outside the loop and outlives
  // each report.
  SoftwareDatabase database;
  database.sources.push_back({DatabaseKind::openmsx, "softwaredb.xml", {}, 1});
  for (const auto& c : cases) {
    ImageReport report;
    report.database = &database;
    // The match points into the table of cases, which must stay alive until both texts are
    // rendered. Size and offset merely complete the match; the checks below look at neither.
    report.matches.push_back({&c.rom, 32 * KiB, {0}, c.rom.hash, {}});
    const std::string text = format_report_text(image_model(report));
    EXPECT_NE(text.find(c.line), std::string::npos) << text;
    const std::string json = format_report_json(image_model(report));
    // The expected name comes from the function tested above, so this checks that the JSON hands
    // it on, not that it is right. For the megarom without a type the key must still be there,
    // with an empty string.
    const std::string romtype = "\"romtype\":\"" + openmsx_romtype(c.rom).name + "\"";
    EXPECT_NE(json.find(romtype), std::string::npos) << json;
    // The JSON keeps the database's own word beside the openMSX name: GenericKonami remains under
    // mapper while romtype says 8kB.
    EXPECT_NE(json.find("\"mapper\":\"" + c.rom.mapper + "\""), std::string::npos) << json;
  }
}

// Every entry of the installed database gets a name in openMSX's own spelling: none is
// passed on unchanged for want of a table entry.
TEST(RomType, EveryEntryOfTheInstalledDatabaseHasAKnownName) {
  SoftwareDatabase database;
  // The skip returns from the test at once, so a machine without the database neither fails nor
  // reaches the check on collected names at the end.
  if (!load_installed_database(database)) GTEST_SKIP() << "openmsx-data's softwaredb.xml is not installed";
  std::set<std::string> names;
  for (const auto& rom : database.roms) {
    const std::string name = openmsx_romtype(rom).name;
    // A megarom without a type has an empty name, as the first test expects, so there is no
    // spelling to check.
    if (rom.kind == "megarom" && rom.mapper.empty()) continue;
    // A name already in openMSX's spelling must come back unchanged when looked up again. The
    // check does not stop the loop, so one run lists each entry that fails it.
    EXPECT_EQ(canonical_romtype(name), name) << rom.title << " [" << rom.mapper << "]";
    names.insert(name);
  }
  // The loop would also pass on a database with no entries. These three names show that real ones
  // went through it, including a mirrored plain ROM and one whose start address became part of its
  // name.
  EXPECT_TRUE(names.count("Mirrored") && names.count("Normal4000") && names.count("KonamiSCC"));
}

}  // namespace
}  // namespace msxdump::info::test
