/*
 * Checks shared by fuzz targets that read ROM databases, each reporting a broken rule through
 * fuzz_fail. After a successful read, check_database tests the order of the entries and looks each
 * one up by its own hashes. check_same_database then compares a second read of the same input,
 * entry by entry and in order, to catch results that vary between reads. When a read is refused,
 * check_error_line tests the reason instead.
 */
#include "database_checks.h"

#include <algorithm>

#include "fuzz_input.h"

using msxdump::info::RomEntry;
using msxdump::info::SoftwareDatabase;

namespace {

// Layouts are compared by content, since two reads build separate objects and their pointers
// differ. Two entries without a layout count as equal. The piece counts are compared before the
// loop, which indexes both lists together.
bool same_layout(const RomEntry& a, const RomEntry& b) {
  if ((a.layout == nullptr) != (b.layout == nullptr)) return false;
  if (a.layout == nullptr) return true;
  const auto& x = *a.layout;
  const auto& y = *b.layout;
  if (x.software != y.software || x.area_size != y.area_size || x.fill != y.fill ||
      x.pieces.size() != y.pieces.size()) {
    return false;
  }
  for (std::size_t i = 0; i < x.pieces.size(); ++i) {
    const auto& p = x.pieces[i];
    const auto& q = y.pieces[i];
    if (p.offset != q.offset || p.size != q.size || p.reload != q.reload || p.hash != q.hash || p.name != q.name) {
      return false;
    }
  }
  return true;
}

// Fields are listed by hand, so one added to RomEntry goes unchecked until it is added here.
bool same_entry(const RomEntry& a, const RomEntry& b) {
  return a.hash == b.hash && a.has_sha1 == b.has_sha1 && a.crc32 == b.crc32 && a.has_crc32 == b.has_crc32 &&
         a.size == b.size && a.database == b.database && a.source == b.source && a.title == b.title &&
         a.company == b.company && a.year == b.year && a.system == b.system && a.country == b.country &&
         a.kind == b.kind && a.mapper == b.mapper && a.start == b.start && a.original == b.original &&
         a.original_note == b.original_note && a.remark == b.remark && a.status == b.status &&
         a.list_name == b.list_name && a.save_ram == b.save_ram && a.chip == b.chip && same_layout(a, b);
}

}  // namespace

void check_database(const SoftwareDatabase& database) {
  const auto& roms = database.roms;
  for (std::size_t i = 0; i < roms.size(); ++i) {
    const RomEntry& rom = roms[i];
    if (!rom.has_sha1 && !rom.has_crc32) fuzz_fail("an entry without a SHA-1 or CRC-32 was kept");
    if (i > 0) {
      const RomEntry& before = roms[i - 1];
      // Those without a SHA-1 first, then by hash.
      if (before.has_sha1 && !rom.has_sha1) fuzz_fail("an entry without a SHA-1 after one with");
      // Equal hashes are allowed, so several entries may share one SHA-1.
      if (before.has_sha1 && rom.has_sha1 && rom.hash < before.hash) fuzz_fail("entries out of hash order");
    }
    if (rom.has_sha1) {
      const auto found = msxdump::info::find_roms(database, rom.hash);
      // Searches for the address of this very entry, so finding only another entry with the same
      // hash is a failure.
      if (std::find(found.begin(), found.end(), &rom) == found.end()) fuzz_fail("an entry is not found by its SHA-1");
    }
    if (rom.has_crc32) {
      // The CRC-32 lookup takes the size as well.
      const auto found = msxdump::info::find_roms_by_crc32(database, rom.crc32, rom.size);
      if (std::find(found.begin(), found.end(), &rom) == found.end()) fuzz_fail("an entry is not found by its CRC-32");
    }
  }
}

void check_same_database(const SoftwareDatabase& a, const SoftwareDatabase& b) {
  if (a.roms.size() != b.roms.size() || a.skipped != b.skipped) fuzz_fail("two reads of one input differ in size");
  // Indexes b by a's count, so it relies on the size check above.
  for (std::size_t i = 0; i < a.roms.size(); ++i) {
    if (!same_entry(a.roms[i], b.roms[i])) fuzz_fail("two reads of one input differ in an entry");
  }
}

void check_error_line(const std::string& error) {
  if (error.empty()) fuzz_fail("refused without a reason");
  // A trailing newline is refused too.
  if (error.find('\n') != std::string::npos) fuzz_fail("the reason is more than one line");
}
