// openMSX's guess, as openMSX 18 makes it: below 64 KiB (or at 64 KiB without an "AB"
// header) a plain ROM, Page2 for a small BASIC program; otherwise it scores every register
// address it knows, some for more than one mapper, and takes the best score, the earlier
// mapper of its list on a tie. MAME counts only addresses whose low byte is 0x00 and weighs
// Konami's mappers against ASCII's.
#include "info/judgement/guess.h"

#include <algorithm>
#include <array>

namespace msxdump::info {

namespace {

constexpr std::uint8_t kLoadToAddress = 0x32;  // LD (nn),A
constexpr std::uint32_t kLargestPlainRom = 64 * 1024;
constexpr std::uint32_t kLargestBasicRom = 16 * 1024;
constexpr std::uint8_t kReturn = 0xC9;  // RET

bool has_header(std::span<const std::uint8_t> rom) { return rom.size() >= 2 && rom[0] == 'A' && rom[1] == 'B'; }

std::uint16_t word_at(std::span<const std::uint8_t> rom, std::size_t at) {
  return static_cast<std::uint16_t>(rom[at] | rom[at + 1] << 8);
}

// A BASIC program in ROM: its header's text address (bytes 8-9) is in page 2, and it has
// no init routine, or one in page 2 that returns at once. openMSX puts such a ROM of up to
// 16 KiB at 0x8000.
bool is_page2_basic(std::span<const std::uint8_t> rom) {
  if (rom.size() > kLargestBasicRom || rom.size() < 10 || !has_header(rom)) return false;
  const std::uint16_t init = word_at(rom, 2);
  if ((word_at(rom, 8) & 0xC000) != 0x8000) return false;
  // openMSX reads the init byte at init & (size - 1), as a ROM mirrored through its page.
  return init == 0 || ((init & 0xC000) == 0x8000 && rom[init & (rom.size() - 1)] == kReturn);
}

// The register addresses either scheme counts.
constexpr std::uint16_t kRegisters[] = {0x4000, 0x5000, 0x6000, 0x6800, 0x7000, 0x77FF,
                                        0x7800, 0x8000, 0x9000, 0xA000, 0xB000};

// In the order in which openMSX breaks ties, the first winning (openMSX itself, run on
// ROMs that tie two by two, picks KonamiSCC over Konami over ASCII16 over ASCII8).
enum Mapper { kKonamiScc, kKonami, kAscii16, kAscii8, kMapperCount };
constexpr const char* kMapperNames[kMapperCount] = {"KonamiSCC", "Konami", "ASCII16", "ASCII8"};

// Which mappers a write to each address speaks for, in openMSX's scheme.
struct Vote {
  std::uint16_t address;
  std::array<bool, kMapperCount> for_mapper;
};
//                                         SCC    Konami ASCII16 ASCII8
constexpr Vote kOpenMsxVotes[] = {
    {0x4000, {false, true, false, false}},  {0x8000, {false, true, false, false}},
    {0xA000, {false, true, false, false}},  {0x5000, {true, false, false, false}},
    {0x9000, {true, false, false, false}},  {0xB000, {true, false, false, false}},
    {0x6800, {false, false, false, true}},  {0x7800, {false, false, false, true}},
    {0x6000, {false, true, true, true}},    {0x7000, {true, false, true, true}},
    {0x77FF, {false, false, true, false}},
};

std::uint32_t count_of(const std::vector<std::pair<std::uint16_t, std::uint32_t>>& writes, std::uint16_t address) {
  for (const auto& [at, count] : writes) {
    if (at == address) return count;
  }
  return 0;
}

std::string openmsx_pick(const std::vector<std::pair<std::uint16_t, std::uint32_t>>& writes) {
  std::array<std::uint32_t, kMapperCount> score{};
  for (const Vote& vote : kOpenMsxVotes) {
    for (int m = 0; m < kMapperCount; ++m) {
      if (vote.for_mapper[m]) score[m] += count_of(writes, vote.address);
    }
  }
  // Addresses that ASCII8 shares with the others would otherwise win every tie for it.
  if (score[kAscii8] > 0) --score[kAscii8];
  int best = -1;
  for (int m = 0; m < kMapperCount; ++m) {
    if (score[m] > 0 && (best < 0 || score[m] > score[best])) best = m;
  }
  return best < 0 ? "8kB" : kMapperNames[best];  // no register written: a generic 8 KiB mapper
}

std::string mame_pick(const std::vector<std::pair<std::uint16_t, std::uint32_t>>& writes) {
  const auto at = [&](std::uint16_t address) { return static_cast<long>(count_of(writes, address)); };
  const long ascii16 = at(0x6000) + at(0x7000) - at(0x6800) - at(0x7800);
  const long ascii8 = at(0x6000) + at(0x7000) + at(0x6800) + at(0x7800);
  const long konami = at(0x6000) + at(0x8000) + at(0xA000);
  const long konami_scc = at(0x5000) + at(0x7000) + at(0x9000) + at(0xB000);
  if (std::max(konami, konami_scc) > std::max(ascii8, ascii16)) return konami_scc > konami ? "KonamiSCC" : "Konami";
  return ascii8 > ascii16 ? "ASCII8" : "ASCII16";
}

}  // namespace

MapperGuess guess_mapper(std::span<const std::uint8_t> rom) {
  MapperGuess guess;
  guess.size = static_cast<std::uint32_t>(rom.size());
  if (rom.size() < kLargestPlainRom || (rom.size() == kLargestPlainRom && !has_header(rom))) {
    guess.plain = true;
    guess.openmsx = is_page2_basic(rom) ? "Page2" : "Mirrored";
    guess.mame = "Mirrored";  // MAME's nomapper, which finds the page from the header itself
    return guess;
  }
  std::array<std::uint32_t, std::size(kRegisters)> counts{};
  for (std::size_t i = 0; i + 2 < rom.size(); ++i) {
    if (rom[i] != kLoadToAddress) continue;
    const auto address = static_cast<std::uint16_t>(rom[i + 1] | rom[i + 2] << 8);
    const auto* found = std::find(std::begin(kRegisters), std::end(kRegisters), address);
    if (found != std::end(kRegisters)) ++counts[static_cast<std::size_t>(found - std::begin(kRegisters))];
  }
  for (std::size_t r = 0; r < counts.size(); ++r) {
    if (counts[r] != 0) guess.writes.emplace_back(kRegisters[r], counts[r]);
  }
  guess.openmsx = openmsx_pick(guess.writes);
  guess.mame = mame_pick(guess.writes);
  return guess;
}

MapperGuess guess_image_mapper(std::span<const std::uint8_t> image, const std::vector<BankReport>& banks,
                               std::uint32_t distinct_size) {
  const std::optional<DataSpan> span = common_data_span(banks);
  if (span && span->offset != 0 && span->length != 0) {
    for (const auto& bank : banks) {
      if (bank.state != BankState::distinct) continue;
      return guess_mapper(image.subspan(bank.offset + span->offset, span->length));
    }
  }
  return guess_mapper(image.first(std::min<std::size_t>(distinct_size, image.size())));
}

}  // namespace msxdump::info
