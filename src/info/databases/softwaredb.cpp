// Reading softwaredb.xml into a table sorted by SHA-1.
#include "info/databases/softwaredb.h"

#include "info/xml.h"

namespace msxdump::info {

namespace {

std::string trimmed(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n";
  const auto first = text.find_first_not_of(kSpace);
  // Blank text has no first character to find; without this return, substr would be given npos as
  // its start and throw.
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kSpace);
  return std::string(text.substr(first, last - first + 1));
}

// Entries are completed from the inside out: a rom gets its hashes and mapper, its dump
// adds the originality, its software the title and the rest, so the order of the
// children never matters.
class DatabaseReader : public XmlHandler {
 public:
  explicit DatabaseReader(SoftwareDatabase& database) : database_(database) {}

  void start_element(std::string_view name, const std::vector<XmlAttribute>& attributes) override {
    // The path grows before anything else and shrinks only in end_element, so while an element
    // closes it is still the last entry and its parent the one before.
    path_.emplace_back(name);
    // Text is dropped at every start and end tag, so a field's value is only what follows its last
    // child element.
    text_.clear();
    if (name == "software") {
      software_ = RomEntry{};
      software_roms_.clear();
    } else if (name == "dump") {
      dump_ = RomEntry{};
      // A rom outside a dump never reaches the database: its entries wait in dump_roms_ until the
      // next dump clears them here.
      dump_roms_.clear();
    } else if (name == "rom" || name == "megarom") {
      ++open_roms_;
      rom_ = RomEntry{};
      rom_.kind = std::string(name);
      rom_hashes_.clear();
    } else if (name == "original") {
      // An original element whose value is missing, or is neither "true" nor "false", stays
      // unknown; its text is still kept as the note when it closes.
      dump_.original = Originality::unknown;
      for (const auto& attribute : attributes) {
        if (attribute.name != "value") continue;
        if (attribute.value == "true") dump_.original = Originality::original;
        if (attribute.value == "false") dump_.original = Originality::not_original;
      }
    } else if (name == "hash") {
      // Set anew for each hash, so one in another algorithm does not affect the next. A hash
      // without an algo attribute counts as SHA-1.
      hash_is_sha1_ = true;
      for (const auto& attribute : attributes) {
        if (attribute.name == "algo" && attribute.value != "sha1") hash_is_sha1_ = false;
      }
    }
  }

  void text(std::string_view utf8) override { text_ += utf8; }

  void end_element(std::string_view name) override {
    const std::string value = trimmed(text_);
    text_.clear();
    // Empty for the outermost element, which has no parent; the size check keeps the index from
    // wrapping below zero.
    const std::string parent = path_.size() >= 2 ? path_[path_.size() - 2] : std::string();
    path_.pop_back();

    if (name == "software") {
      finish_software();
    } else if (name == "dump") {
      finish_dump();
    } else if (name == "rom" || name == "megarom") {
      if (open_roms_ > 0) --open_roms_;
      finish_rom();
    } else if (parent == "software") {
      // Only direct children of software set its fields: a title nested deeper, in a dump say,
      // falls through to the branches below and does not replace the software's own.
      set_software_field(name, value);
    } else if (name == "original" && parent == "dump") {
      dump_.original_note = value;
    } else if (open_roms_ > 0) {
      // Unlike the software's fields, a rom's are taken at any depth inside it, as the count of
      // open roms is tested and not the parent.
      set_rom_field(name, value);
    }
  }

 private:
  void set_software_field(std::string_view name, const std::string& value) {
    if (name == "title") software_.title = value;
    if (name == "company") software_.company = value;
    if (name == "year") software_.year = value;
    if (name == "system") software_.system = value;
    if (name == "country") software_.country = value;
  }

  void set_rom_field(std::string_view name, const std::string& value) {
    if (name == "type") rom_.mapper = value;
    if (name == "start") rom_.start = value;
    if (name == "remark") rom_.remark = value;
    if (name == "hash") {
      Sha1Digest digest{};
      // A hash that is malformed or of another algorithm is counted as skipped, yet the rom keeps
      // its other hashes. A rom left with none yields no entry.
      if (hash_is_sha1_ && sha1_from_hex(value, digest)) {
        rom_hashes_.push_back(digest);
      } else {
        ++database_.skipped;
      }
    }
  }

  void finish_rom() {
    // One entry per hash, since look-up goes by hash: a rom with two good hashes becomes two
    // entries with the same mapper, start and remark. Each is a copy, because rom_ is needed again
    // for the next.
    for (const auto& hash : rom_hashes_) {
      RomEntry entry = rom_;
      entry.hash = hash;
      dump_roms_.push_back(std::move(entry));
    }
    rom_hashes_.clear();
  }

  void finish_dump() {
    for (auto& entry : dump_roms_) {
      entry.original = dump_.original;
      entry.original_note = dump_.original_note;
      software_roms_.push_back(std::move(entry));
    }
    dump_roms_.clear();
  }

  void finish_software() {
    for (auto& entry : software_roms_) {
      entry.title = software_.title;
      entry.company = software_.company;
      entry.year = software_.year;
      entry.system = software_.system;
      entry.country = software_.country;
      database_.roms.push_back(std::move(entry));
    }
    software_roms_.clear();
  }

  SoftwareDatabase& database_;
  std::vector<std::string> path_;
  // How many rom or megarom elements are open: a count rather than a search of the path,
  // so that each element costs the same however deep it sits.
  std::uint32_t open_roms_ = 0;
  std::string text_;
  bool hash_is_sha1_ = true;
  // Each holds only the fields read at its own level; the finish methods copy them into the
  // waiting entries as the elements close.
  RomEntry software_, dump_, rom_;
  std::vector<Sha1Digest> rom_hashes_;
  std::vector<RomEntry> dump_roms_, software_roms_;
};

}  // namespace

bool parse_software_database(std::string_view xml, SoftwareDatabase& database, std::string& error) {
  // Filled apart from the caller's database, which a failed parse therefore leaves as it was. The
  // count of skipped hashes moves over together with the entries.
  SoftwareDatabase result;
  DatabaseReader reader(result);
  if (!xml_parse(xml, reader, error)) return false;
  sort_by_hash(result.roms);
  database = std::move(result);
  return true;
}

}  // namespace msxdump::info
