// The table of every database's entries, sorted by SHA-1.
#include "info/databases/database.h"

#include <algorithm>
#include <atomic>
#include <numeric>

namespace msxdump::info {

namespace {

// Entries without a SHA-1 sort first, apart from any hash; equal hashes keep the order
// their databases were added in.
bool by_hash(const RomEntry& a, const RomEntry& b) {
  if (a.has_sha1 != b.has_sha1) return !a.has_sha1;
  return a.hash < b.hash;
}

}  // namespace

struct SharedLayout::Block {
  std::atomic<std::uint32_t> holders;
  CartridgeLayout layout;
};

SharedLayout::SharedLayout(CartridgeLayout layout) : block_(new Block{{1}, std::move(layout)}) {}

SharedLayout::SharedLayout(const SharedLayout& other) noexcept : block_(other.block_) {
  if (block_ != nullptr) block_->holders.fetch_add(1, std::memory_order_relaxed);
}

SharedLayout& SharedLayout::operator=(const SharedLayout& other) noexcept {
  SharedLayout copy(other);
  std::swap(block_, copy.block_);
  return *this;
}

SharedLayout& SharedLayout::operator=(SharedLayout&& other) noexcept {
  std::swap(block_, other.block_);
  return *this;
}

SharedLayout::~SharedLayout() {
  if (block_ != nullptr && block_->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) delete block_;
}

const CartridgeLayout* SharedLayout::get() const { return block_ == nullptr ? nullptr : &block_->layout; }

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

std::string quoted_for_reason(std::string_view text) {
  constexpr std::size_t kMaxShown = 64;
  if (text.size() <= kMaxShown) return "\"" + std::string(text) + "\"";
  std::size_t end = kMaxShown;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return "\"" + std::string(text.substr(0, end)) + "...\"";
}

void sort_by_hash(RomTable& roms) {
  if (std::is_sorted(roms.begin(), roms.end(), by_hash)) return;
  // Stable by the entries' places, sorted as numbers, then each cycle of the order put
  // in place by moves: no second table of entries, as std::stable_sort would take.
  std::vector<std::uint32_t> order(roms.size());
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    if (by_hash(roms[a], roms[b])) return true;
    if (by_hash(roms[b], roms[a])) return false;
    return a < b;
  });
  for (std::uint32_t i = 0; i < order.size(); ++i) {
    if (order[i] == i) continue;
    RomEntry held = std::move(roms[i]);
    for (std::uint32_t at = i;;) {
      const std::uint32_t from = order[at];
      order[at] = at;  // in place
      if (from == i) {
        roms[at] = std::move(held);
        break;
      }
      roms[at] = std::move(roms[from]);
      at = from;
    }
  }
}

void add_database(SoftwareDatabase& into, SoftwareDatabase&& from, DatabaseSource source) {
  const auto index = static_cast<std::uint32_t>(into.sources.size());
  // Only the entries of earlier databases are searched: they are in hash order, while
  // those taken below are appended and sorted in only once all are in.
  const auto earlier_count = static_cast<std::ptrdiff_t>(into.roms.size());
  std::uint32_t taken = 0;
  source.dumps = static_cast<std::uint32_t>(from.roms.size());
  // Each entry leaves the one table as it joins the other, so that the two are never
  // held whole at once.
  for (; !from.roms.empty(); from.roms.pop_front()) {
    RomEntry& entry = from.roms.front();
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
  into.skipped += from.skipped;
  into.sources.push_back(std::move(source));
  // Added entries come after the earlier ones of the same hash: a stable sort keeps them so.
  if (taken != 0) sort_by_hash(into.roms);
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
