// openMSX's ROM type names: its own spellings and the aliases it also takes.
#include "info/judgement/romtype.h"

#include <cctype>

namespace msxdump::info {

namespace {

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// The names openMSX 18 lists for -romtype (openmsx_info romtype), spelled as it spells them.
constexpr std::string_view kNames[] = {
    "8kB", "16kB", "Konami", "KonamiSCC", "KeyboardMaster", "ASCII8", "ASCII16", "R-Type",
    "CrossBlaim", "HarryFox", "Halnote", "Zemina25in1", "Zemina80in1", "Zemina90in1",
    "Zemina126in1", "ASCII16SRAM2", "ASCII16SRAM8", "ASCII8SRAM8", "ASCII8SRAM32", "ASCII8SRAM2",
    "KoeiSRAM8", "KoeiSRAM32", "Wizardry", "GameMaster2", "Majutsushi", "Synthesizer", "PlayBall",
    "NettouYakyuu", "AlQuranDecoded", "AlQuran", "Padial8", "Padial16", "SuperLodeRunner",
    "SuperSwangi", "MSXDOS2", "MitsubishiMLTS2", "Manbow2", "Manbow2_2", "RBSC_Flash_KonamiSCC",
    "HamarajaNight", "MegaFlashRomScc", "MatraInk", "MatraCompilation", "Arc", "ROMHunterMk2",
    "Dooly", "MSXtra", "MSXWrite", "MultiRom", "RAMFILE", "ColecoMegaCart", "MegaFlashRomSccPlus",
    "ReproCartridgeV1", "ReproCartridgeV2", "KonamiUltimateCollection", "Panasonic", "National",
    "FSA1FM1", "FSA1FM2", "DRAM", "Mirrored", "Mirrored0000", "Mirrored4000", "Mirrored8000",
    "MirroredC000", "Normal", "Normal0000", "Normal4000", "Normal8000", "NormalC000", "Page0",
    "Page1", "Page2", "Page3", "Page01", "Page12", "Page23", "Page012", "Page123", "Page0123",
};

struct Alias {
  std::string_view alias;
  std::string_view name;
};

// Other words openMSX takes for a type, some of them in its own database.
constexpr Alias kAliases[] = {
    {"0", "8kB"},
    {"GenericKonami", "8kB"},
    {"1", "16kB"},
    {"2", "KonamiSCC"},
    {"SCC", "KonamiSCC"},
    {"KONAMI5", "KonamiSCC"},
    {"3", "Konami"},
    {"KONAMI4", "Konami"},
    {"4", "ASCII8"},
    {"5", "ASCII16"},
    {"64kB", "Mirrored"},
    {"Plain", "Mirrored"},
    {"0x0000", "Normal0000"},
    {"0x4000", "Normal4000"},
    {"0x8000", "Normal8000"},
    {"0xC000", "NormalC000"},
    {"HYDLIDE2", "ASCII16SRAM2"},
    {"RC755", "GameMaster2"},
    {"ROMBAS", "Normal8000"},
    {"RTYPE", "R-Type"},
    {"KOREAN80IN1", "Zemina80in1"},
    {"KOREAN90IN1", "Zemina90in1"},
    {"KOREAN126IN1", "Zemina126in1"},
    {"HolyQuran", "AlQuranDecoded"},
};

// MAME's slot names for MSX cartridges (the slot feature of msx1_cart.xml and
// msx2_cart.xml in Debian's mame-data) and the openMSX -romtype each one is. Types that
// depend on the save RAM's size are resolved in mame_romtype.
struct Slot {
  std::string_view slot;
  std::string_view name;  // empty: no openMSX -romtype does this
};

constexpr Slot kMameSlots[] = {
    {"nomapper", "Mirrored"},
    {"ascii8", "ASCII8"},
    {"ascii16", "ASCII16"},
    {"ascii8_sram", "ASCII8SRAM8"},
    {"ascii16_sram", "ASCII16SRAM2"},
    {"konami", "Konami"},
    {"konami_scc", "KonamiSCC"},
    {"cross_blaim", "CrossBlaim"},
    {"dooly", "Dooly"},
    {"gamemaster2", "GameMaster2"},
    {"hfox", "HarryFox"},
    {"holy_quran", "AlQuran"},
    {"ink", "MatraInk"},
    {"keyboard_master", "KeyboardMaster"},
    {"korean_80in1", "Zemina80in1"},
    {"korean_90in1", "Zemina90in1"},
    {"korean_126in1", "Zemina126in1"},
    {"majutsushi", "Majutsushi"},
    {"msxwrite", "MSXWrite"},
    {"rtype", "R-Type"},
    {"superloderunner", "SuperLodeRunner"},
    {"super_swangi", "SuperSwangi"},
    {"synthesizer", "Synthesizer"},
    // Hardware that openMSX runs as an extension of its own, not as a -romtype: speech,
    // sound and FM units, kanji ROMs, a data recorder interface, and (below) disk drives.
    {"easispeech", ""},
    {"ec701", ""},
    {"fmpac", ""},
    {"fs_sr022", ""},
    {"kanji", ""},
    {"msxaud_fsca1", ""},
    {"msxaud_hxmu900", ""},
    {"msxaud_nms1205", ""},
};

// Every MAME disk interface cartridge is named disk_ and its model.
constexpr std::string_view kMameDiskSlots = "disk_";

// ASCII mappers with save RAM: openMSX names each size a type of its own.
std::string_view sram_type(std::string_view name, std::uint32_t save_ram) {
  if (name == "ASCII8SRAM8") {
    if (save_ram == 2 * 1024) return "ASCII8SRAM2";
    if (save_ram == 32 * 1024) return "ASCII8SRAM32";
  }
  if (name == "ASCII16SRAM2" && save_ram == 8 * 1024) return "ASCII16SRAM8";
  return name;
}

bool is_plain(std::string_view name) {
  const std::string_view canonical = canonical_romtype(name);
  for (std::string_view prefix : {"Mirrored", "Normal", "Page"}) {
    if (canonical.substr(0, prefix.size()) == prefix) return true;
  }
  return false;
}

// "0000", "4000", "8000" or "C000" for a start address openMSX folds into a plain ROM's
// type; empty for any other.
std::string_view start_suffix(std::string_view start) {
  for (std::string_view address : {"0x0000", "0x4000", "0x8000", "0xC000"}) {
    if (same_ignoring_case(start, address)) return address.substr(2);
  }
  return {};
}

}  // namespace

std::string_view canonical_romtype(std::string_view name) {
  for (std::string_view known : kNames) {
    if (same_ignoring_case(name, known)) return known;
  }
  for (const Alias& alias : kAliases) {
    if (same_ignoring_case(name, alias.alias)) return alias.name;
  }
  return {};
}

MameRomType mame_romtype(const RomEntry& rom) {
  MameRomType type;
  if (rom.mapper.empty()) {
    type.name = "Mirrored";
    return type;
  }
  if (rom.mapper.substr(0, kMameDiskSlots.size()) == kMameDiskSlots) {
    type.no_equivalent = true;
    return type;
  }
  for (const Slot& slot : kMameSlots) {
    if (slot.slot != rom.mapper) continue;
    type.name = std::string(sram_type(slot.name, rom.save_ram));
    type.no_equivalent = slot.name.empty();
    return type;
  }
  type.unknown_slot = true;
  return type;
}

bool same_mapper(std::string_view a, std::string_view b) {
  return a == b || (is_plain(a) && is_plain(b));
}

RomType openmsx_romtype(const RomEntry& rom) {
  RomType type;
  const std::string_view canonical = canonical_romtype(rom.mapper);
  if (rom.kind != "megarom" && (rom.mapper.empty() || canonical == "Mirrored" || canonical == "Normal")) {
    // A plain ROM: mirrored unless the database says Normal, placed at its start.
    const std::string base = canonical == "Normal" ? "Normal" : "Mirrored";
    type.name = base + std::string(start_suffix(rom.start));
  } else if (!canonical.empty()) {
    type.name = std::string(canonical);
  } else {
    type.name = rom.mapper;  // unknown to this table, or empty for an untyped megarom
  }
  type.differs_from_database = type.name != rom.mapper || !rom.start.empty();
  return type;
}

}  // namespace msxdump::info
