// The findings of earlier runs, so that a collection scanned again costs a look at each
// file's identity instead of its search. A finding is kept under the file's path and
// identity (cache_files.h: device, inode, size, modification and change times) and the
// run's context (the program's version, the databases' paths and identities, the form of
// the report), so that a change to any of them is a miss. The store is one file in the
// user's cache folder, read whole and replaced whole; it carries its own SHA-1, and one
// that is cut short, altered or from another version is ignored and rebuilt, never used.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "info/cache_files.h"
#include "info/output/report.h"

namespace msxdump::info {

// What a file's report was: its text or JSON, and how it counted.
struct CachedFinding {
  std::string output;
  CollectionTally tally;
};

// A file changed this recently may change again within the same tick of its clock, and
// its identity would not show it: its finding is not kept.
constexpr std::int64_t kSettledNs = 3'000'000'000;

constexpr char kCacheFileName[] = "info-cache.bin";

class FindingsCache {
 public:
  // context says everything besides the file that its report depends on.
  explicit FindingsCache(const std::string& context);

  // Takes the findings of a store's bytes; false (and none taken) when they are not a
  // whole, unaltered store of this version.
  bool load(const std::string& bytes);
  // Takes also those of a store that another run wrote meanwhile, where this one has none.
  void merge(const std::string& bytes);
  // The store's bytes: the findings added in this run, then those loaded, up to a bound.
  std::string save() const;

  std::optional<CachedFinding> find(const std::string& path, const FileIdentity& identity) const;
  // Safe from any thread.
  void add(const std::string& path, const FileIdentity& identity, CachedFinding finding);
  bool changed() const;

 private:
  std::string key(const std::string& path, const FileIdentity& identity) const;

  std::string context_;  // the SHA-1 of the context
  std::unordered_map<std::string, CachedFinding> loaded_;
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, CachedFinding>> added_;
};

// Whether a file's finding may be kept: it was the same file before and after it was read,
// and it had settled (kSettledNs) before the read began at started_ns.
bool may_keep(const FileIdentity& before, const FileIdentity& after, std::int64_t started_ns);

}  // namespace msxdump::info
