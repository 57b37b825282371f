// The mapper guess for a ROM no database knows: writes to bank registers, counted the way
// openMSX and MAME count them, and what an unknown image's report says.
#include <gtest/gtest.h>

#include "fixtures.h"
#include "info/judgement/guess.h"
#include "info/output/report.h"
#include "info/run.h"
#include "test_drive.h"

namespace msxdump::info::test {
namespace {

// A 128 KiB ROM of zeros with `LD (address),A` written count times for each address.
Bytes rom_writing(const std::vector<std::pair<std::uint16_t, int>>& writes) {
  Bytes rom(128 * KiB, 0x00);
  std::size_t at = 0x10;
  for (const auto& [address, count] : writes) {
    for (int i = 0; i < count; ++i, at += 7) {
      rom[at] = 0x32;
      rom[at + 1] = static_cast<std::uint8_t>(address & 0xFF);
      rom[at + 2] = static_cast<std::uint8_t>(address >> 8);
    }
  }
  return rom;
}

TEST(MapperGuess, RegisterWritesPointToAMapper) {
  const struct {
    std::vector<std::pair<std::uint16_t, int>> writes;
    const char* openmsx;
    const char* mame;
  } cases[] = {
      {{{0x6000, 5}, {0x6800, 9}, {0x7000, 5}, {0x7800, 9}}, "ASCII8", "ASCII8"},
      {{{0x6000, 9}, {0x77FF, 9}, {0x7000, 9}}, "ASCII16", "ASCII16"},
      {{{0x5000, 4}, {0x7000, 4}, {0x9000, 4}, {0xB000, 4}}, "KonamiSCC", "KonamiSCC"},
      {{{0x6000, 4}, {0x8000, 4}, {0xA000, 4}}, "Konami", "Konami"},
      // Only openMSX counts 0x77FF; MAME's counts of ASCII16 and ASCII8 then tie at nothing.
      {{{0x77FF, 3}}, "ASCII16", "ASCII16"},
      {{}, "8kB", "ASCII16"},
  };
  for (const auto& c : cases) {
    const MapperGuess guess = guess_mapper(rom_writing(c.writes));
    std::string what;
    for (const auto& [address, count] : c.writes) what += std::to_string(address) + "x" + std::to_string(count) + " ";
    EXPECT_FALSE(guess.plain) << what;
    EXPECT_EQ(guess.openmsx, c.openmsx) << what;
    EXPECT_EQ(guess.mame, c.mame) << what;
    std::size_t counted = 0;
    for (const auto& [address, count] : guess.writes) counted += count;
    std::size_t written = 0;
    for (const auto& [address, count] : c.writes) written += static_cast<std::size_t>(count);
    EXPECT_EQ(counted, written) << what;
  }
  EXPECT_TRUE(guess_mapper(Bytes(32 * KiB, 0x32)).plain);
}

// ROMs made to tie two mappers, and small ROMs, with what openMSX 18 itself guessed for
// each (openmsx_guess.py puts the same kinds of ROM to openMSX at test time).
TEST(MapperGuess, AsOpenMsxGuesses) {
  const auto sized = [](Bytes rom, std::uint32_t size, std::vector<std::uint8_t> header) {
    rom.resize(size);
    std::copy(header.begin(), header.end(), rom.begin());
    return rom;
  };
  const std::vector<std::uint8_t> basic = {'A', 'B', 0, 0, 0, 0, 0, 0, 0x10, 0x80};  // text at 0x8010
  Bytes basic_with_init = sized({}, 16 * KiB, {'A', 'B', 0x20, 0x80, 0, 0, 0, 0, 0x10, 0x80});
  Bytes basic_returning = basic_with_init;
  basic_returning[0x20] = 0xC9;
  const struct {
    const char* what;
    Bytes rom;
    const char* openmsx;
  } cases[] = {
      {"Konami and KonamiSCC tie", rom_writing({{0x4000, 3}, {0x5000, 3}}), "KonamiSCC"},
      {"Konami and ASCII8 tie", rom_writing({{0x4000, 3}, {0x6800, 4}}), "Konami"},
      {"Konami and ASCII16 tie", rom_writing({{0x4000, 3}, {0x77FF, 3}}), "Konami"},
      {"KonamiSCC and ASCII16 tie", rom_writing({{0x5000, 3}, {0x77FF, 3}}), "KonamiSCC"},
      {"ASCII8 and ASCII16 tie", rom_writing({{0x6800, 4}, {0x77FF, 3}}), "ASCII16"},
      {"0x6000 only", rom_writing({{0x6000, 5}}), "Konami"},
      {"0x7000 only", rom_writing({{0x7000, 5}}), "KonamiSCC"},
      {"96 KiB, ASCII8 alone", sized(rom_writing({{0x6800, 4}}), 96 * KiB, {}), "ASCII8"},
      {"64 KiB without a header", sized(rom_writing({{0x5000, 5}}), 64 * KiB, {}), "Mirrored"},
      {"64 KiB with a header", sized(rom_writing({{0x5000, 5}}), 64 * KiB, {'A', 'B'}), "KonamiSCC"},
      {"48 KiB", sized(rom_writing({{0x5000, 5}}), 48 * KiB, {}), "Mirrored"},
      {"16 KiB BASIC", sized({}, 16 * KiB, basic), "Page2"},
      {"8 KiB BASIC", sized({}, 8 * KiB, basic), "Page2"},
      {"32 KiB BASIC", sized({}, 32 * KiB, basic), "Mirrored"},
      {"BASIC whose init returns", basic_returning, "Page2"},
      {"BASIC with an init routine", basic_with_init, "Mirrored"},
      {"16 KiB started at 0x4010", sized({}, 16 * KiB, {'A', 'B', 0x10, 0x40}), "Mirrored"},
  };
  for (const auto& c : cases) {
    const MapperGuess guess = guess_mapper(c.rom);
    EXPECT_EQ(guess.openmsx, c.openmsx) << c.what;
    EXPECT_EQ(guess.plain, c.rom.size() <= 64 * KiB && std::string(c.openmsx) != "KonamiSCC") << c.what;
  }
}

// A 16 KiB BASIC ROM dumped at 0x8000 of every bank, 0xFF around it: the guess is made
// from the ROM, as openMSX makes it from the extracted file.
TEST(MapperGuess, RomInsideADumpIsGuessedFromItsOwnBytes) {
  Bytes rom = random_bytes(16 * KiB, 5);
  const std::uint8_t header[] = {'A', 'B', 0, 0, 0, 0, 0, 0, 0x10, 0x80};
  std::copy(std::begin(header), std::end(header), rom.begin());
  Bytes bank(64 * KiB, 0xFF);
  place(bank, 0x8000, rom);
  const Bytes image = repeated(bank, 32);
  const auto banks = analyse_banks(image);
  const MapperGuess guess = guess_image_mapper(image, banks, distinct_data_size(image, banks));
  EXPECT_EQ(guess.openmsx, "Page2");
  EXPECT_EQ(guess.size, 16 * KiB);
}

// An image no database knows gets the guess, named a guess, and no verdict of good.
TEST(MapperGuess, UnknownImageReportSaysItIsAGuess) {
  const auto folder = msxdump::test::make_temp_folder("info-guess");
  const Bytes rom = rom_writing({{0x5000, 6}, {0x7000, 6}, {0x9000, 6}, {0xB000, 6}});
  Bytes image = repeated(rom, 16);
  place(image, 64 * KiB, random_bytes(64 * KiB, 7));  // distinct data, so the ROM is no blank
  write_file(folder / "dump.rom", image);
  write_file(folder / "db.xml", database_xml(software_xml("Other", "X", "1990",
                                                          "<dump><rom><hash>" + std::string(40, 'b') + "</hash></rom></dump>")));
  Options options;
  options.images = {(folder / "dump.rom").string()};
  options.database = (folder / "db.xml").string();
  const RunResult text = run_info(options, {});
  EXPECT_NE(text.output.find("Mapper    a guess: KonamiSCC by openMSX's counts, KonamiSCC by MAME's\n"),
            std::string::npos)
      << text.output;
  EXPECT_NE(text.output.find("0x5000 6, 0x7000 6, 0x9000 6, 0xB000 6"), std::string::npos) << text.output;
  EXPECT_NE(text.output.find("Verdict   not in any database\n"), std::string::npos) << text.output;
  options.json = true;
  const RunResult json = run_info(options, {});
  EXPECT_NE(json.output.find("\"mapper_guess\":{\"plain\":false,\"openmsx\":\"KonamiSCC\",\"mame\":\"KonamiSCC\","
                             "\"writes\":{\"0x5000\":6,\"0x7000\":6,\"0x9000\":6,\"0xB000\":6}}"),
            std::string::npos)
      << json.output;
  EXPECT_NE(json.output.find("\"verdict\":{\"grade\":null}"), std::string::npos) << json.output;
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace msxdump::info::test
