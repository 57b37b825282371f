// The mapper guess for a ROM no database knows: writes to bank registers, counted the way
// openMSX and MAME count them, and what an unknown image's report says.
#include <gtest/gtest.h>

#include "fixtures.h"
#include "info/guess.h"
#include "info/report.h"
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
