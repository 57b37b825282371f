// What a collection's run adds: files told apart as no ROM by content, --brief's fields,
// archive members' names, the progress line, and the audit with its fixdat.
#include <gtest/gtest.h>

#include <string>

#include "fixtures.h"
#include "info/archives/archive.h"
#include "info/audit.h"
#include "info/judgement/not_rom.h"
#include "info/output/render_brief.h"
#include "info/progress.h"

namespace msxdump::info::test {
namespace {

// A literal passed here becomes a view that ends at its first NUL, so the PNG case below is just
// its 8 signature bytes. Where bytes after a NUL matter, the case builds a std::string with its
// length spelled out.
Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

TEST(NotARom, ToldByContentAlone) {
  Bytes bmp = bytes_of("BM");
  // The new bytes are zeros, so the little-endian size field at offset 2 reads 64 once its low
  // byte is set. That one byte, 64 or 65, decides between a picture and a possible cartridge.
  bmp.resize(64);
  bmp[2] = 64;  // the header's size is the file's
  Bytes bmp_wrong_size = bmp;
  bmp_wrong_size[2] = 65;
  Bytes rom = random_bytes(32 * KiB, 7);
  rom[0] = 'A';
  rom[1] = 'B';
  const struct {
    Bytes bytes;
    std::optional<std::string> expected;
  } cases[] = {
      {{}, "an empty file"},
      {bytes_of("Read me first.\r\n\tThen\fthe rest.\n"), "text"},
      {bytes_of("Caf\xC3\xA9 \xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0\n"), "text"},  // UTF-8 letters
      {bytes_of("\x89PNG\r\n\x1A\n\0\0\0\rIHDR"), "a PNG picture"},
      {bytes_of(std::string("\xFF\xD8\xFF\xE0\0\x10JFIF\0", 11)), "a JPEG picture"},
      {bytes_of("GIF89a\x01\0\x01\0"), "a GIF picture"},
      {bmp, "a BMP picture"},
      {bytes_of("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"), "a PDF document"},
      {bytes_of(std::string("\x7F" "ELF\x02\x01\x01\0", 8)), "an ELF program"},
      // What may be a cartridge stays one: code, an empty slot, zeros, text cut by a NUL,
      // a stray Latin-1 byte, FF D8 FF without a JPEG's segment, "BM" of another size.
      {rom, std::nullopt},
      {Bytes(2048 * KiB, 0xFF), std::nullopt},
      {Bytes(16 * KiB, 0x00), std::nullopt},
      {bytes_of(std::string("Title\0\0\0", 8)), std::nullopt},
      {bytes_of("Caf\xE9\n"), std::nullopt},
      {bytes_of(std::string("\xFF\xD8\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 10)), std::nullopt},
      {bmp_wrong_size, std::nullopt},
  };
  int i = 0;
  for (const auto& c : cases) EXPECT_EQ(not_a_rom(c.bytes), c.expected) << "case " << i++;
}

TEST(Brief, FieldsNeverHoldTabsOrLineEnds) {
  // A backslash is itself doubled, so an escaped tab can be told from a backslash followed by a t.
  // The last literal is split because a hex escape takes in the hex digits after it, and the 2 of
  // 2J would join 9B.
  const struct {
    std::string_view text, expected;
  } cases[] = {
      {"Quest (Japan)", "Quest (Japan)"},
      {"a\tb\nc\rd\\e", "a\\tb\\nc\\rd\\\\e"},
      {"\x1B]0;title\x07", "\\x1B]0;title\\x07"},
      {"Jos\xC3\xA9 \xE3\x82\xB2", "Jos\xC3\xA9 \xE3\x82\xB2"},  // letters of any script stay
      {"bad \xFF\xC3", "bad \\xFF\\xC3"},                         // bytes that are no UTF-8
      {"c1 \xC2\x9B" "2J", "c1 \\xC2\\x9B2J"},                    // a C1 control, as a terminal obeys it
  };
  for (const auto& c : cases) EXPECT_EQ(brief_field(c.text), c.expected) << c.text;
  // The tab inside the title comes out as a backslash and a t, so the two raw tabs left are
  // separators and splitting at them gives three fields.
  EXPECT_EQ(format_brief_line("good", "A\tB", "set.zip/a\nb.rom"), "good\tA\\tB\tset.zip/a\\nb.rom\n");
}

TEST(Archives, KindsByContentAndNamesShownSafely) {
  EXPECT_EQ(archive_kind(bytes_of("PK\x03\x04\x14\0")), ArchiveKind::zip);
  EXPECT_EQ(archive_kind(bytes_of(std::string("PK\x05\x06\0\0", 6))), ArchiveKind::zip);  // no member
  EXPECT_EQ(archive_kind(bytes_of("7z\xBC\xAF\x27\x1C\0\x04")), ArchiveKind::seven_zip);
  EXPECT_EQ(archive_kind(bytes_of("PK")), ArchiveKind::none);
  EXPECT_EQ(archive_kind(bytes_of("This file is called set.zip")), ArchiveKind::none);
  EXPECT_EQ(member_display_name("../../etc/passwd"), "../../etc/passwd");  // shown; nothing is written by it
  // Unlike in brief_field, a tab or line end has no short form here: the line end becomes \x0A,
  // not \n.
  EXPECT_EQ(member_display_name("a\nb\tc\x1B[2J\x7F"), "a\\x0Ab\\x09c\\x1B[2J\\x7F");
  // E9 would open a three-byte UTF-8 letter, but C3 cannot continue one. E9 alone is escaped, and
  // C3 A9 is then read afresh as a whole letter.
  EXPECT_EQ(member_display_name("caf\xE9\xC3\xA9"), "caf\\xE9\xC3\xA9");
}

// One line of a terminal: a carriage return goes back to its start, and each character
// is written over what was there.
class TerminalLine {
 public:
  void write(const std::string& text) {
    for (char c : text) {
      if (c == '\r') {
        column_ = 0;
        continue;
      }
      // ASSERT_NE returns from the function it stands in, so write must return void. On a failure
      // the rest of the text is dropped and the calling test goes on.
      ASSERT_NE(c, '\n') << "the progress line never ends a line";
      // The column never passes the end of the text, as it grows by one only after a character was
      // put at its place. Equal therefore means append, less means overwrite.
      if (column_ == shown_.size()) shown_ += c;
      else shown_[column_] = c;
      ++column_;
    }
  }
  // What the line shows, without the blanks at its end.
  std::string shown() const { return shown_.substr(0, shown_.find_last_not_of(' ') + 1); }

 private:
  std::string shown_;
  std::size_t column_ = 0;
};

TEST(Progress, DrawnOverItselfThrottledAndErased) {
  ProgressLine line;
  TerminalLine terminal;
  EXPECT_EQ(line.erase(), "") << "nothing shown, nothing to erase";
  // The arguments are files done, files in all and seconds passed: 1 file in 0.5 s gives 2.0
  // files/s.
  terminal.write(line.update(1, 200, 0.5));
  EXPECT_EQ(terminal.shown(), "msxdump-info: 1 of 200 files, 2.0 files/s");
  EXPECT_EQ(line.update(2, 200, 0.55), "") << "a tenth of a second has not passed";
  terminal.write(line.update(100, 200, 1.0));
  EXPECT_EQ(terminal.shown(), "msxdump-info: 100 of 200 files, 100.0 files/s");
  // A shorter line leaves nothing of the longer one.
  terminal.write(line.update(199, 2000, 100.0));
  // 199 files in 100 s are 1.99, shown as 2.0. This line is one character shorter than the last,
  // so an old "s" would stay at its end if update did not blank it.
  EXPECT_EQ(terminal.shown(), "msxdump-info: 199 of 2000 files, 2.0 files/s");
  terminal.write(line.update(2000, 2000, 100.01));
  EXPECT_EQ(terminal.shown(), "msxdump-info: 2000 of 2000 files, 20.0 files/s")
      << "the last count is drawn however soon it comes";
  terminal.write(line.erase());
  // For a line of blanks find_last_not_of gives npos, and adding 1 wraps it to 0, so shown()
  // returns an empty string.
  EXPECT_EQ(terminal.shown(), "") << "erased whole";
  EXPECT_EQ(line.erase(), "");
  // After an erase the throttle starts anew: this update is drawn although its time, 0.0, lies
  // before the last one's 100.01.
  terminal.write(line.update(0, 5, 0.0));
  EXPECT_EQ(terminal.shown(), "msxdump-info: 0 of 5 files") << "no rate before any time has passed";
}

TEST(Audit, HeldWhereMissingCopiesAndTheFixdat) {
  SoftwareDatabase database;
  // An entry's source is an index into this list, so the order of these three calls must agree
  // with the 0, 1 and 2 passed to entry() below.
  database.sources.push_back({DatabaseKind::openmsx, "softwaredb.xml", "", 1});
  database.sources.push_back({DatabaseKind::dat, "a.dat", "Set <A>", 3});
  database.sources.push_back({DatabaseKind::dat, "b.dat", "Set B", 1});
  const auto entry = [](DatabaseKind kind, std::uint32_t source, std::string game, std::string file,
                        std::uint8_t seed) {
    RomEntry rom;
    rom.database = kind;
    rom.source = source;
    rom.title = game;
    rom.list_name = game;
    rom.file_name = std::move(file);
    rom.size = 16 * KiB;
    // The seed stands for the content: entries with the same seed are the same dump, as Quest is
    // in openMSX's database and in Set <A>.
    rom.hash.fill(seed);
    rom.crc32 = 0x01020300u + seed;
    rom.has_crc32 = true;
    return rom;
  };
  // The findings below hold pointers into this vector, so it must be filled before them and must
  // not be reassigned or grow while they are in use.
  database.roms = {entry(DatabaseKind::openmsx, 0, "Quest", "", 1),
                   entry(DatabaseKind::dat, 1, "Quest (Japan)", "quest.rom", 1),
                   entry(DatabaseKind::dat, 1, "Zeta & \"Co\" (Japan)", "z\x01.rom", 2),
                   entry(DatabaseKind::dat, 1, "Alpha (Japan)", "alpha.rom", 3),
                   entry(DatabaseKind::dat, 2, "Beta (Japan)", "beta.rom", 4)};
  database.roms[4].has_sha1 = false;  // a DAT of CRC-32s only
  std::vector<FileFinding> files(3);
  files[0] = {"dumps/msx_dump.rom", 2048 * KiB, {},
              {{&database.roms[0], 0x4000, 16 * KiB}, {&database.roms[1], 0x4000, 16 * KiB}}};
  // No entry has the seed 9: the file as a whole is unknown, and its entries are held through the
  // matches at 0x4000 alone.
  files[0].sha1.fill(9);
  files[1] = {"set.zip/quest.rom", 16 * KiB, {}, {{&database.roms[1], 0, 16 * KiB}}};
  files[1].sha1.fill(1);
  files[2] = {"copy.rom", 2048 * KiB, files[0].sha1, {}};  // the same bytes as the first
  const AuditReport audit = audit_collection(database, files);

  ASSERT_EQ(audit.dats.size(), 2u) << "the DATs only, not openMSX's database";
  const DatAudit& a = audit.dats[0];
  ASSERT_EQ(a.entries.size(), 3u);
  // Quest lies in two files but counts as one held entry.
  EXPECT_EQ(a.held, 1u);
  EXPECT_EQ(a.entries[0].rom->list_name, "Alpha (Japan)") << "in order of the games";
  EXPECT_TRUE(a.entries[0].where.empty());
  // A match inside a larger file is given with its offset, one that covers the whole file by name
  // alone. The openMSX match at the same offset adds no second place.
  EXPECT_EQ(a.entries[1].where, (std::vector<std::string>{"dumps/msx_dump.rom at 0x004000", "set.zip/quest.rom"}));
  EXPECT_EQ(audit.dats[1].held, 0u);
  EXPECT_EQ(missing_count(audit), 3u);
  EXPECT_EQ(audit.duplicates, (std::vector<std::vector<std::string>>{{"dumps/msx_dump.rom", "copy.rom"}}));

  const std::string text = format_audit_text(database, audit);
  EXPECT_NE(text.find("Audit     DAT Set <A> (a.dat): 3 entries, 1 held, 2 missing\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  Missing   Alpha (Japan) (alpha.rom)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  Same      dumps/msx_dump.rom\n    as      copy.rom\n"), std::string::npos) << text;

  const std::string xml = fixdat_xml(database, audit);
  EXPECT_EQ(xml.find("Quest"), std::string::npos) << "what is held is not in the fixdat";
  EXPECT_NE(xml.find("<name>fixdat of Set &lt;A&gt;, Set B</name>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<game name=\"Zeta &amp; &quot;Co&quot; (Japan)\">"), std::string::npos) << xml;
  // The values follow from seed 2: 0x01020300 + 2 for the CRC-32, bytes of 02 for the SHA-1, and
  // 16 KiB written as 16384.
  EXPECT_NE(xml.find("<rom name=\"z?.rom\" size=\"16384\" crc=\"01020302\" sha1=\"0202"), std::string::npos)
      << "a control character, which XML cannot hold, is replaced: " << xml;
  EXPECT_NE(xml.find("<rom name=\"beta.rom\" size=\"16384\" crc=\"01020304\"/>"), std::string::npos)
      << "no SHA-1 where the DAT gives none: " << xml;
}

}  // namespace
}  // namespace msxdump::info::test
