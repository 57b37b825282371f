// The store of findings. Layout, integers little-endian, strings as a 32-bit length and
// their bytes:
//   magic "msxdump-info findings\n", format (32 bits), program version (string)
//   record count (32 bits), then each record:
//     key (string: context SHA-1, path, identity), output (string), tally (7 x 32 bits)
//   SHA-1 of every byte before it (20 bytes)
#include "info/cache.h"

#include <algorithm>
#include <set>

#include "crypto/sha1.h"

namespace msxdump::info {

namespace {

constexpr char kMagic[] = "msxdump-info findings\n";
// Rises with every change of the store's layout or of what a finding's output holds (an
// archive member's name escaped once, not twice, is 2): a store of another format is not
// read, so no run shows output in a form that its own version no longer writes, even
// between two builds of one version.
constexpr std::uint32_t kFormat = 2;
// Enough for a large collection; past it the oldest findings are dropped.
constexpr std::size_t kMostRecords = 200'000;

void put32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

void put64(std::string& out, std::uint64_t value) {
  put32(out, static_cast<std::uint32_t>(value));
  put32(out, static_cast<std::uint32_t>(value >> 32));
}

void put_string(std::string& out, const std::string& text) {
  put32(out, static_cast<std::uint32_t>(text.size()));
  out += text;
}

// Reads from a store's bytes; every read past its end fails, and the reader stays failed.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  bool ok() const { return ok_; }
  bool at_end() const { return at_ == bytes_.size(); }
  std::uint32_t get32() {
    if (!take(4)) return 0;
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes_[at_ - 4 + i]);
    return value;
  }
  std::string get_string() {
    const std::uint32_t length = get32();
    if (!take(length)) return {};
    return std::string(bytes_.substr(at_ - length, length));
  }

 private:
  bool take(std::size_t length) {
    ok_ = ok_ && bytes_.size() - at_ >= length;
    if (ok_) at_ += length;
    return ok_;
  }
  std::string_view bytes_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

bool read_tally(Reader& reader, CollectionTally& t) {
  // The counts as put_finding writes them; a new count must be added to both.
  static_assert(sizeof(CollectionTally) == 9 * sizeof(std::uint32_t), "the store holds every count");
  for (std::uint32_t* value : {&t.files, &t.good, &t.alternative, &t.modified, &t.bad, &t.unknown, &t.unreadable,
                               &t.not_rom, &t.archives_unread}) {
    *value = reader.get32();
  }
  return reader.ok();
}

void put_finding(std::string& out, const std::string& key, const CachedFinding& finding) {
  put_string(out, key);
  put_string(out, finding.output);
  const CollectionTally& t = finding.tally;
  for (const std::uint32_t value : {t.files, t.good, t.alternative, t.modified, t.bad, t.unknown, t.unreadable,
                                     t.not_rom, t.archives_unread}) {
    put32(out, value);
  }
}

std::string header() {
  std::string out = kMagic;
  put32(out, kFormat);
  put_string(out, MSXDUMP_VERSION);
  return out;
}

}  // namespace

bool may_keep(const FileIdentity& before, const FileIdentity& after, std::int64_t started_ns) {
  return before == after && started_ns - std::max(after.modified_ns, after.changed_ns) >= kSettledNs;
}

std::string FindingsCache::key(const std::string& path, const FileIdentity& identity) const {
  std::string out = context_;
  put_string(out, path);
  put64(out, identity.device);
  put64(out, identity.inode);
  put64(out, identity.size);
  put64(out, static_cast<std::uint64_t>(identity.modified_ns));
  put64(out, static_cast<std::uint64_t>(identity.changed_ns));
  return out;
}

// The findings of a store's bytes; false when they are not a whole, unaltered store of
// this version.
static bool parse_store(const std::string& bytes, std::unordered_map<std::string, CachedFinding>& found) {
  found.clear();
  const std::string expected = header();
  if (bytes.size() < expected.size() + 4 + 20 || bytes.compare(0, expected.size(), expected) != 0) return false;
  const std::string_view body(bytes.data(), bytes.size() - 20);
  Sha1Digest digest{};
  if (!sha1_compute(reinterpret_cast<const std::uint8_t*>(body.data()), static_cast<std::uint32_t>(body.size()),
                    digest) ||
      !std::equal(digest.begin(), digest.end(), reinterpret_cast<const std::uint8_t*>(body.data() + body.size()))) {
    return false;
  }
  Reader reader(body.substr(expected.size()));
  const std::uint32_t count = reader.get32();
  for (std::uint32_t i = 0; i < count && reader.ok(); ++i) {
    std::string key = reader.get_string();
    CachedFinding finding;
    finding.output = reader.get_string();
    if (read_tally(reader, finding.tally)) found.emplace(std::move(key), std::move(finding));
  }
  if (!reader.ok() || !reader.at_end()) {
    found.clear();
    return false;
  }
  return true;
}

FindingsCache::FindingsCache(const std::string& context) {
  Sha1Digest digest{};
  sha1_compute(reinterpret_cast<const std::uint8_t*>(context.data()), static_cast<std::uint32_t>(context.size()),
               digest);
  context_.assign(reinterpret_cast<const char*>(digest.data()), digest.size());
}

bool FindingsCache::load(const std::string& bytes) { return parse_store(bytes, loaded_); }

void FindingsCache::merge(const std::string& bytes) {
  std::unordered_map<std::string, CachedFinding> found;
  if (!parse_store(bytes, found)) return;
  for (auto& [key, finding] : found) loaded_.try_emplace(key, std::move(finding));
}

std::string FindingsCache::save() const {
  std::string records;
  std::uint32_t count = 0;
  std::set<std::string_view> written;
  std::lock_guard lock(mutex_);
  for (const auto& [key, finding] : added_) {
    if (count == kMostRecords || !written.insert(key).second) continue;
    put_finding(records, key, finding);
    ++count;
  }
  for (const auto& [key, finding] : loaded_) {
    if (count == kMostRecords || !written.insert(key).second) continue;
    put_finding(records, key, finding);
    ++count;
  }
  std::string out = header();
  put32(out, count);
  out += records;
  Sha1Digest digest{};
  if (!sha1_compute(reinterpret_cast<const std::uint8_t*>(out.data()), static_cast<std::uint32_t>(out.size()),
                    digest)) {
    return {};
  }
  out.append(reinterpret_cast<const char*>(digest.data()), digest.size());
  return out;
}

std::optional<CachedFinding> FindingsCache::find(const std::string& path, const FileIdentity& identity) const {
  const auto found = loaded_.find(key(path, identity));
  if (found == loaded_.end()) return std::nullopt;
  return found->second;
}

void FindingsCache::add(const std::string& path, const FileIdentity& identity, CachedFinding finding) {
  std::string k = key(path, identity);
  std::lock_guard lock(mutex_);
  added_.emplace_back(std::move(k), std::move(finding));
}

bool FindingsCache::changed() const {
  std::lock_guard lock(mutex_);
  return !added_.empty();
}

}  // namespace msxdump::info
