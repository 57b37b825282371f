// Reading softwaredb.xml into a table sorted by SHA-1.
#include "info/databases/database.h"

#include <algorithm>

#include "info/file_io.h"
#include "info/xml.h"

namespace msxdump::info {

namespace {

// The real file is about 1.2 MB; anything far larger is not a software database.
constexpr std::uint32_t kMaxDatabaseSize = 64u * 1024 * 1024;

std::string trimmed(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n";
  const auto first = text.find_first_not_of(kSpace);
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
    path_.emplace_back(name);
    text_.clear();
    if (name == "software") {
      software_ = RomEntry{};
      software_roms_.clear();
    } else if (name == "dump") {
      dump_ = RomEntry{};
      dump_roms_.clear();
    } else if (name == "rom" || name == "megarom") {
      ++open_roms_;
      rom_ = RomEntry{};
      rom_.kind = std::string(name);
      rom_hashes_.clear();
    } else if (name == "original") {
      dump_.original = Originality::unknown;
      for (const auto& attribute : attributes) {
        if (attribute.name != "value") continue;
        if (attribute.value == "true") dump_.original = Originality::original;
        if (attribute.value == "false") dump_.original = Originality::not_original;
      }
    } else if (name == "hash") {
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
      set_software_field(name, value);
    } else if (name == "original" && parent == "dump") {
      dump_.original_note = value;
    } else if (open_roms_ > 0) {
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
      if (hash_is_sha1_ && sha1_from_hex(value, digest)) {
        rom_hashes_.push_back(digest);
      } else {
        ++database_.skipped;
      }
    }
  }

  void finish_rom() {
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
  RomEntry software_, dump_, rom_;
  std::vector<Sha1Digest> rom_hashes_;
  std::vector<RomEntry> dump_roms_, software_roms_;
};

// Entries without a SHA-1 sort first, apart from any hash; equal hashes keep the order
// their databases were added in.
bool by_hash(const RomEntry& a, const RomEntry& b) {
  if (a.has_sha1 != b.has_sha1) return !a.has_sha1;
  return a.hash < b.hash;
}

}  // namespace

bool parse_software_database(std::string_view xml, SoftwareDatabase& database, std::string& error) {
  SoftwareDatabase result;
  DatabaseReader reader(result);
  if (!xml_parse(xml, reader, error)) return false;
  std::stable_sort(result.roms.begin(), result.roms.end(), by_hash);
  database = std::move(result);
  return true;
}

void sort_by_hash(std::vector<RomEntry>& roms) { std::stable_sort(roms.begin(), roms.end(), by_hash); }

void add_database(SoftwareDatabase& into, SoftwareDatabase&& from, DatabaseSource source) {
  const auto index = static_cast<std::uint32_t>(into.sources.size());
  // Only the entries of earlier databases are searched: they are in hash order, while
  // those taken below are appended and sorted in only once all are in.
  const auto earlier_count = static_cast<std::ptrdiff_t>(into.roms.size());
  std::uint32_t taken = 0;
  for (auto& entry : from.roms) {
    if (source.kind == DatabaseKind::openmsx && entry.has_sha1) {
      const auto earlier = std::equal_range(into.roms.begin(), into.roms.begin() + earlier_count, entry, by_hash);
      const bool shadowed = std::any_of(earlier.first, earlier.second, [](const RomEntry& rom) {
        return rom.database == DatabaseKind::openmsx;
      });
      if (shadowed) continue;
    }
    entry.database = source.kind;
    entry.source = index;
    into.roms.push_back(std::move(entry));
    ++taken;
  }
  source.dumps = static_cast<std::uint32_t>(from.roms.size());
  into.skipped += from.skipped;
  into.sources.push_back(std::move(source));
  // Added entries come after the earlier ones of the same hash: a stable sort keeps them so.
  if (taken != 0) std::stable_sort(into.roms.begin(), into.roms.end(), by_hash);
}

std::vector<const RomEntry*> find_roms_by_crc32(const SoftwareDatabase& database, std::uint32_t crc32,
                                                std::uint32_t size) {
  std::vector<const RomEntry*> found;
  for (const auto& rom : database.roms) {
    if (rom.has_crc32 && rom.crc32 == crc32 && (size == 0 || rom.size == 0 || rom.size == size)) {
      found.push_back(&rom);
    }
  }
  std::stable_sort(found.begin(), found.end(), [](const RomEntry* a, const RomEntry* b) { return a->source < b->source; });
  return found;
}

std::vector<const RomEntry*> find_roms(const SoftwareDatabase& database, const Sha1Digest& hash) {
  RomEntry key;
  key.hash = hash;
  const auto [first, last] = std::equal_range(database.roms.begin(), database.roms.end(), key, by_hash);
  std::vector<const RomEntry*> found;
  for (auto it = first; it != last; ++it) found.push_back(&*it);
  return found;
}

DatabaseLoad load_software_database(const std::string& path, SoftwareDatabase& database,
                                    std::string& error) {
  std::vector<std::uint8_t> bytes;
  std::string reason;
  bool opened = false;
  if (!read_whole_file(path, kMaxDatabaseSize, bytes, reason, &opened)) {
    error = "Software database " + path + " " + reason + ".";
    return opened ? DatabaseLoad::broken : DatabaseLoad::missing;
  }
  const std::string_view xml(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!parse_software_database(xml, database, reason)) {
    error = "Software database " + path + " is not readable XML: " + reason + ".";
    return DatabaseLoad::broken;
  }
  if (database.roms.empty()) {
    error = "Software database " + path + " lists no ROM dumps.";
    return DatabaseLoad::broken;
  }
  return DatabaseLoad::loaded;
}

}  // namespace msxdump::info
