// Reading MAME's software lists of MSX cartridges into database entries.
#include "info/databases/mame_list.h"

#include <algorithm>
#include <cstdlib>

#include "info/analysis/crc32_hex.h"
#include "info/xml.h"

namespace msxdump::info {

namespace {

// The lists that hold MSX cartridges; MAME's other MSX lists are of disks and tapes.
constexpr const char* kCartridgeLists[] = {"msx1_cart.xml", "msx2_cart.xml"};

// Each software's entries are finished once its element closes, so the order of its
// children (description after the parts, say) never matters.
class ListReader : public XmlHandler {
 public:
  explicit ListReader(SoftwareDatabase& list) : list_(list) {}

  bool saw_list = false;
  std::string list_name;

  void start_element(std::string_view name, const std::vector<XmlAttribute>& attributes) override {
    text_.clear();
    if (name == "softwarelist") {
      saw_list = true;
      list_name = xml_attribute(attributes, "name");
    } else if (name == "software") {
      in_software_ = true;
      fault_.clear();
      software_ = RomEntry{};
      software_.list_name = xml_attribute(attributes, "name");
      software_.database = DatabaseKind::mame;
      roms_.clear();
    } else if (name == "part") {
      slot_.clear();
    } else if (name == "feature" && xml_attribute(attributes, "name") == "slot") {
      slot_ = xml_attribute(attributes, "value");
      for (std::size_t i = part_first_; i < roms_.size(); ++i) set_slot(roms_[i]);
    } else if (name == "dataarea") {
      in_rom_area_ = xml_attribute(attributes, "name") == "rom";
      area_ = CartridgeLayout{};
      area_.software = software_.list_name;
      area_first_ = roms_.size();
      area_complete_ = true;
      const std::string area_name = xml_attribute(attributes, "name");
      std::uint64_t size = 0;
      if (in_rom_area_ || area_name == "sram") {
        const std::string size_text = xml_attribute(attributes, "size");
        if (size_text.empty()) {
          fail("its " + area_name + " data area gives no size");
        } else if (!read_size(size_text, size)) {
          fail("the size of its " + area_name + " data area, " + quoted_for_reason(size_text) +
               ", is not a number up to 64 MiB");
        }
      }
      area_.area_size = static_cast<std::uint32_t>(size);
      std::uint64_t fill = 0;
      if (read_size(xml_attribute(attributes, "value"), fill) && fill <= 0xFF) area_.fill = static_cast<std::uint8_t>(fill);
      if (area_name == "sram") software_.save_ram = static_cast<std::uint32_t>(size);
    } else if (name == "rom" && in_software_ && in_rom_area_) {
      add_rom(attributes);
    }
    if (name == "part") part_first_ = roms_.size();
  }

  void text(std::string_view utf8) override { text_ += utf8; }

  void end_element(std::string_view name) override {
    if (name == "description" && in_software_) software_.title = text_;
    if (name == "year" && in_software_) software_.year = text_;
    if (name == "publisher" && in_software_) software_.company = text_;
    if (name == "dataarea" && in_rom_area_) finish_area();
    if (name == "dataarea") in_rom_area_ = false;
    if (name == "software") finish_software();
    text_.clear();
  }

 private:
  void set_slot(RomEntry& rom) const {
    rom.mapper = slot_;
    rom.kind = slot_.empty() ? "rom" : "megarom";
  }

  // The entry being read is left out, for this reason (the first one found).
  void fail(const std::string& reason) {
    if (fault_.empty()) fault_ = reason;
  }

  // Whether the chip lies inside its data area: a size of its own, an offset, and its
  // end no further than the area's (both below kMaxCartridgeSize, so nothing wraps).
  bool place_chip(const std::vector<XmlAttribute>& attributes, CartridgeLayout::Piece& piece) {
    const std::string offset_text = xml_attribute(attributes, "offset");
    const std::string size_text = xml_attribute(attributes, "size");
    std::uint64_t offset = 0, size = 0;
    const std::string chip = "the chip " + quoted_for_reason(piece.name);
    if (!offset_text.empty() && !read_size(offset_text, offset)) {
      fail(chip + "'s offset, " + quoted_for_reason(offset_text) + ", is not a number up to 64 MiB");
    } else if (size_text.empty()) {
      fail(chip + " gives no size");
    } else if (!read_size(size_text, size) || size == 0) {
      fail(chip + "'s size, " + quoted_for_reason(size_text) + ", is not a number up to 64 MiB");
    } else if (offset + size > area_.area_size) {
      fail(chip + " (" + std::to_string(size) + " bytes at offset " + std::to_string(offset) +
           ") does not lie inside its data area of " + std::to_string(area_.area_size) + " bytes");
    } else {
      piece.offset = static_cast<std::uint32_t>(offset);
      piece.size = static_cast<std::uint32_t>(size);
      return true;
    }
    return false;
  }

  void add_rom(const std::vector<XmlAttribute>& attributes) {
    CartridgeLayout::Piece piece;
    piece.name = xml_attribute(attributes, "name");
    if (!place_chip(attributes, piece)) return;
    // A reload is the chip before, read again: no dump of its own.
    if (xml_attribute(attributes, "loadflag") == "reload") {
      piece.reload = true;
      area_complete_ = area_complete_ && !area_.pieces.empty();
      area_.pieces.push_back(std::move(piece));
      return;
    }
    RomEntry rom;
    rom.status = xml_attribute(attributes, "status");
    if (rom.status == "nodump" || !sha1_from_hex(xml_attribute(attributes, "sha1"), rom.hash)) {
      area_complete_ = false;
      if (rom.status != "nodump") ++list_.skipped;
      return;
    }
    rom.has_crc32 = crc32_from_hex(xml_attribute(attributes, "crc"), rom.crc32);
    rom.size = piece.size;
    rom.chip = piece.name;
    piece.hash = rom.hash;
    area_.pieces.push_back(std::move(piece));
    set_slot(rom);
    roms_.push_back(std::move(rom));
  }

  // A data area of two chips or more is a cartridge to be found as a whole. One with a
  // chip that was never dumped cannot be put together, and its chips stand alone.
  void finish_area() {
    std::size_t chips = 0;
    for (const auto& piece : area_.pieces) chips += piece.reload ? 0 : 1;
    if (chips < 2 || !area_complete_) return;
    const SharedLayout layout(std::move(area_));
    for (std::size_t i = area_first_; i < roms_.size(); ++i) roms_[i].layout = layout;
    area_ = CartridgeLayout{};
  }

  void finish_software() {
    if (!fault_.empty()) {
      list_.left_out.push_back("software " + quoted_for_reason(software_.list_name) + ": " + fault_);
      roms_.clear();
    }
    for (auto& rom : roms_) {
      rom.title = software_.title;
      rom.year = software_.year;
      rom.company = software_.company;
      rom.list_name = software_.list_name;
      rom.save_ram = software_.save_ram;
      rom.system = "MSX";
      rom.database = DatabaseKind::mame;
      list_.roms.push_back(std::move(rom));
    }
    roms_.clear();
    part_first_ = 0;
    in_software_ = false;
  }

  SoftwareDatabase& list_;
  std::string text_;
  bool in_software_ = false;
  bool in_rom_area_ = false;
  std::string slot_;
  std::size_t part_first_ = 0;  // the first rom of the part being read
  CartridgeLayout area_;        // the rom data area being read
  std::size_t area_first_ = 0;  // its first rom
  bool area_complete_ = true;   // every chip of it has a hash
  RomEntry software_;
  std::string fault_;  // why the software being read is left out; empty when it is not
  std::vector<RomEntry> roms_;
};


}  // namespace

std::vector<std::string> mame_list_files(const std::string& folder) {
  std::vector<std::string> files;
  for (const char* name : kCartridgeLists) files.push_back(folder + "/" + name);
  return files;
}

bool parse_mame_list(std::string_view xml, SoftwareDatabase& list, std::string& list_name, std::string& error) {
  SoftwareDatabase result;
  ListReader reader(result);
  if (!xml_parse(xml, reader, error)) return false;
  if (!reader.saw_list) {
    error = "it is not a MAME software list (no <softwarelist>)";
    return false;
  }
  sort_by_hash(result.roms);
  list = std::move(result);
  list_name = reader.list_name;
  return true;
}

}  // namespace msxdump::info
