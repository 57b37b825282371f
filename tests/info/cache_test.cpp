// The store of earlier findings: what goes in comes out under the same file and context
// only, and a store cut short, altered anywhere or of another context is never believed.
#include <gtest/gtest.h>

#include "info/cache.h"

namespace msxdump::info::test {
namespace {

const FileIdentity kFile{8, 1234, 2097152, 1'700'000'000'000'000'000, 1'700'000'000'500'000'000};

CachedFinding finding(const std::string& output) {
  CachedFinding f{output, {}};
  f.tally.files = 1;
  f.tally.good = 1;
  return f;
}

TEST(FindingsCache, KeepsFindingsUnderTheFileAndContextOnly) {
  FindingsCache first("context A");
  first.add("dumps/a.rom", kFile, finding("Image     dumps/a.rom\n"));
  const std::string store = first.save();

  FindingsCache again("context A");
  ASSERT_TRUE(again.load(store));
  ASSERT_TRUE(again.find("dumps/a.rom", kFile).has_value());
  EXPECT_EQ(again.find("dumps/a.rom", kFile)->output, "Image     dumps/a.rom\n");
  EXPECT_EQ(again.find("dumps/a.rom", kFile)->tally.good, 1u);
  // Any change of the file's identity, its path or the context is a miss.
  const auto changed = [](auto change) {
    FileIdentity identity = kFile;
    change(identity);
    return identity;
  };
  const FileIdentity others[] = {
      changed([](FileIdentity& i) { ++i.device; }),      changed([](FileIdentity& i) { ++i.inode; }),
      changed([](FileIdentity& i) { --i.size; }),        changed([](FileIdentity& i) { ++i.modified_ns; }),
      changed([](FileIdentity& i) { ++i.changed_ns; }),
  };
  for (const auto& other : others) EXPECT_FALSE(again.find("dumps/a.rom", other).has_value());
  EXPECT_FALSE(again.find("dumps/b.rom", kFile).has_value());
  FindingsCache other_context("context B");
  ASSERT_TRUE(other_context.load(store));
  EXPECT_FALSE(other_context.find("dumps/a.rom", kFile).has_value());

  // Another run's findings join this one's; this run's win for the same key.
  FindingsCache second("context A");
  second.add("dumps/b.rom", kFile, finding("b"));
  second.add("dumps/a.rom", kFile, finding("a, newer"));
  second.merge(store);
  FindingsCache both("context A");
  ASSERT_TRUE(both.load(second.save()));
  EXPECT_EQ(both.find("dumps/b.rom", kFile)->output, "b");
  EXPECT_EQ(both.find("dumps/a.rom", kFile)->output, "a, newer");
}

// Every cut and every flipped byte of a store makes it a store of nothing.
TEST(FindingsCache, ACutOrAlteredStoreIsIgnoredWhole) {
  FindingsCache cache("context");
  cache.add("a.rom", kFile, finding("A report"));
  cache.add("b.rom", kFile, finding("B report"));
  const std::string store = cache.save();
  for (std::size_t cut = 0; cut < store.size(); ++cut) {
    FindingsCache reader("context");
    EXPECT_FALSE(reader.load(store.substr(0, cut))) << "cut at " << cut;
    EXPECT_FALSE(reader.find("a.rom", kFile).has_value()) << "cut at " << cut;
  }
  for (std::size_t at = 0; at < store.size(); ++at) {
    std::string altered = store;
    altered[at] = static_cast<char>(altered[at] ^ 0x04);
    FindingsCache reader("context");
    EXPECT_FALSE(reader.load(altered)) << "byte " << at;
    EXPECT_FALSE(reader.find("a.rom", kFile).has_value()) << "byte " << at;
  }
  FindingsCache reader("context");
  EXPECT_FALSE(reader.load(store + "x"));
  EXPECT_FALSE(reader.load(""));
}

// A file is kept only when it was the same before and after its read, and had settled.
TEST(FindingsCache, KeepsOnlySettledUnchangedFiles) {
  const std::int64_t read_at = kFile.changed_ns + kSettledNs;
  FileIdentity rewritten = kFile;
  rewritten.changed_ns += 1;
  const struct {
    const char* what;
    FileIdentity after;
    std::int64_t started;
    bool kept;
  } cases[] = {
      {"settled and unchanged", kFile, read_at, true},
      {"changed while read", rewritten, read_at, false},
      {"changed just before the read", kFile, read_at - 1, false},
  };
  for (const auto& c : cases) EXPECT_EQ(may_keep(kFile, c.after, c.started), c.kept) << c.what;
}

}  // namespace
}  // namespace msxdump::info::test
