// From a MAME list's bytes to what --extract writes: a list and an image in, the list read,
// the image identified against it and the chosen match extracted.
// Input: the list's text, a zero byte, then the image (up to 32 KiB; past the input's
// end it is made of bytes that repeat nowhere). In the list, sha1="@" stands for the
// SHA-1 of the image's bytes where that rom's offset and size place it, so that chips
// are found and cartridges put together.
// Properties: nothing crashes, leaks or allocates past the image's scale; what is
// extracted is never larger than the match, nor a cartridge's larger than its data area;
// a window is the image's bytes at its place and has the hash it was found by; in a
// cartridge, each chip and each reloaded copy is the image's bytes at the chip's place
// and what no piece covers is the area's fill.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_input.h"
#include "info/analysis/window_hashes.h"
#include "info/databases/mame_list.h"
#include "info/judgement/identify.h"

using namespace msxdump;
using namespace msxdump::info;

namespace {

constexpr std::size_t kMaxImage = 32 * 1024;

std::string attribute_in(std::string_view element, std::string_view name) {
  const std::string key = " " + std::string(name) + "=\"";
  const std::size_t at = element.find(key);
  if (at == std::string_view::npos) return {};
  const std::size_t from = at + key.size();
  const std::size_t end = element.find('"', from);
  return end == std::string_view::npos ? std::string() : std::string(element.substr(from, end - from));
}

// The list with each sha1="@" replaced by the hash of the image's bytes at its rom's
// place, or by a hash of nothing when that place is not in the image.
std::string with_hashes(std::string_view list, const std::vector<std::uint8_t>& image) {
  std::string out;
  std::size_t at = 0;
  for (std::size_t found; (found = list.find("sha1=\"@\"", at)) != std::string_view::npos; at = found + 8) {
    const std::size_t open = list.rfind('<', found);
    const std::size_t close = list.find('>', found);
    const std::string_view element =
        list.substr(open == std::string_view::npos ? 0 : open, (close == std::string_view::npos ? list.size() : close) -
                                                                   (open == std::string_view::npos ? 0 : open));
    std::uint64_t offset = 0, size = 0;
    read_size(attribute_in(element, "offset"), offset);
    read_size(attribute_in(element, "size"), size);
    Sha1Digest digest{};
    if (offset + size <= image.size()) {
      sha1_compute(image.data() + offset, static_cast<std::uint32_t>(size), digest);
    }
    out.append(list.substr(at, found - at));
    out += "sha1=\"" + sha1_to_hex(digest) + "\"";
  }
  out.append(list.substr(at));
  return out;
}

void check_extraction(const std::vector<std::uint8_t>& image, const Match& match, const std::vector<std::uint8_t>& rom) {
  if (rom.size() > match.size) fuzz_fail("more was extracted than the match holds");
  const std::uint32_t base = match.offsets.front();
  if (match.chips.empty() || !match.rom->layout) {
    if (base + std::uint64_t{rom.size()} > image.size()) fuzz_fail("a window past the image's end");
    if (!std::equal(rom.begin(), rom.end(), image.begin() + base)) fuzz_fail("a window is not the image's bytes");
    Sha1Digest digest{};
    sha1_compute(rom.data(), static_cast<std::uint32_t>(rom.size()), digest);
    if (rom.size() == match.size && digest != match.hash) fuzz_fail("a window has not the hash it was found by");
    return;
  }
  const CartridgeLayout& layout = *match.rom->layout;
  if (match.size > layout.area_size || rom.size() != match.size) fuzz_fail("a cartridge larger than its data area");
  // A piece loaded later lies over one before it, as MAME loads them: each byte is checked
  // against the last piece that covers it.
  std::vector<const CartridgeLayout::Piece*> source_chip;
  const CartridgeLayout::Piece* chip = nullptr;
  for (const auto& piece : layout.pieces) {
    if (!piece.reload) chip = &piece;
    source_chip.push_back(chip);
  }
  std::vector<bool> covered(rom.size(), false);
  for (std::size_t k = layout.pieces.size(); k-- > 0;) {
    const auto& piece = layout.pieces[k];
    const CartridgeLayout::Piece* from_chip = source_chip[k];
    if (from_chip == nullptr || piece.offset >= rom.size()) continue;
    const std::uint32_t length =
        std::min({piece.size, from_chip->size, static_cast<std::uint32_t>(rom.size()) - piece.offset});
    const std::uint64_t from = std::uint64_t{base} + from_chip->offset;
    if (from + length > image.size()) fuzz_fail("a chip of a cartridge found whole lies past the image");
    for (std::uint32_t i = 0; i < length; ++i) {
      if (covered[piece.offset + i]) continue;
      covered[piece.offset + i] = true;
      if (rom[piece.offset + i] != image[from + i]) {
        fuzz_fail(piece.reload ? "a reloaded copy is not its chip's bytes" : "a chip is not the image's bytes at its place");
      }
    }
  }
  for (std::size_t i = 0; i < rom.size(); ++i) {
    if (!covered[i] && rom[i] != layout.fill) fuzz_fail("a byte no chip covers is not the area's fill");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  const std::string_view list = input.substr(0, split);
  std::vector<std::uint8_t> image;
  if (split != std::string_view::npos) {
    FuzzInput tail(data + split + 1, size - split - 1);
    const std::size_t image_size = std::min<std::size_t>(std::size_t{tail.u16()} * 256, kMaxImage);
    std::uint32_t state = tail.u32() | 1;
    image.resize(image_size);
    for (auto& byte : image) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      byte = tail.empty() ? static_cast<std::uint8_t>(state) : tail.u8();
    }
  }
  SoftwareDatabase database;
  std::string name, error;
  if (!parse_mame_list(with_hashes(list, image), database, name, error)) return 0;
  DatabaseSource source{DatabaseKind::mame, "msx1_cart.xml", name, 0};
  SoftwareDatabase all;
  add_database(all, std::move(database), source);
  std::vector<Window> windows = candidate_windows(static_cast<std::uint32_t>(image.size()), window_sizes(all));
  if (!hash_window_list(image, windows)) fuzz_fail("the hash library failed");
  const std::vector<Match> matches = identify(image, windows, all);
  for (const Match& match : matches) {
    if (match.offsets.empty()) fuzz_fail("a match found nowhere");
    if (match.size > kMaxCartridgeSize) fuzz_fail("a match larger than any cartridge");
    check_extraction(image, match, extracted_bytes(image, match));
  }
  if (const Match* chosen = match_to_extract(matches)) check_extraction(image, *chosen, extracted_bytes(image, *chosen));
  return 0;
}
