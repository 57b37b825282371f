// The table of every database's entries, sorted by SHA-1.
#include "info/databases/database.h"

#include <algorithm>

namespace msxdump::info {

namespace {

// Entries without a SHA-1 sort first, apart from any hash; equal hashes keep the order
// their databases were added in.
bool by_hash(const RomEntry& a, const RomEntry& b) {
  if (a.has_sha1 != b.has_sha1) return !a.has_sha1;
  return a.hash < b.hash;
}

}  // namespace

bool read_size(std::string_view text, std::uint64_t& value) {
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string_view digits = text.substr(hex ? 2 : 0);
  if (digits.empty()) return false;
  std::uint64_t result = 0;
  for (const char c : digits) {
    const int digit = c >= '0' && c <= '9'           ? c - '0'
                      : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                    : -1;
    if (digit < 0) return false;
    result = result * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
    if (result > kMaxCartridgeSize) return false;
  }
  value = result;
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

}  // namespace msxdump::info
