// The model of an image's report: the matches grouped into dumps and judged once, and
// the text, the JSON document and the collection's count all saying what it says.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "info/output/render_json.h"
#include "info/output/render_text.h"
#include "info/output/report.h"

namespace msxdump::info::test {
namespace {

// The search resumes one character after each hit, so overlapping hits count too: "aa" occurs
// twice in "aaa".
std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(ReportModel, TextJsonAndTallyAgreeOnDumpsAndVerdict) {
  SoftwareDatabase database;
  // The order matters: an entry's source is an index into this list, and the bad entry below uses
  // 1 for the MAME list.
  database.sources.push_back({DatabaseKind::openmsx, "softwaredb.xml", {}, 2});
  database.sources.push_back({DatabaseKind::mame, "msx1_cart.xml", "msx1_cart", 1});
  RomEntry good;
  good.title = "Good One";
  good.original = Originality::original;
  // One differing byte is enough to tell the two dumps apart. The copy made next shares this
  // digest, which lets two entries describe one dump.
  good.hash[0] = 1;
  RomEntry listed = good;  // the same dump, in openMSX without a word on originality
  listed.original = Originality::unknown;
  RomEntry bad;
  bad.title = "Bad One";
  bad.database = DatabaseKind::mame;
  bad.source = 1;
  bad.status = "baddump";
  bad.hash[0] = 2;
  const Match good_at_0{&good, 32 * 1024, {0}, good.hash, {}};
  const Match listed_at_0{&listed, 32 * 1024, {0}, good.hash, {}};
  const Match good_at_64k{&good, 32 * 1024, {0x10000}, good.hash, {}};
  const Match bad_at_0{&bad, 16 * 1024, {0}, bad.hash, {}};

  // Matches form one dump when both digest and offset agree, so the same digest at 0 and 0x10000
  // counts as two. In the mixed case the bad match comes first, so a verdict taken simply from the
  // first match would fail.
  const struct {
    const char* name;
    std::vector<Match> matches;
    std::size_t dumps;
    const char* grade;  // of the image; null: in no database
  } cases[] = {
      {"nothing found", {}, 0, nullptr},
      {"one dump in two entries", {good_at_0, listed_at_0}, 1, "good"},
      {"one hash at two places", {good_at_0, good_at_64k}, 2, "good"},
      {"a bad dump beside a good one", {bad_at_0, good_at_64k}, 2, "good"},
      {"a bad dump alone", {bad_at_0}, 1, "bad"},
  };
  for (const auto& c : cases) {
    ImageReport report;
    report.database = &database;
    report.matches = c.matches;
    const ImageModel model = image_model(report);
    EXPECT_EQ(model.dumps.size(), c.dumps) << c.name;
    EXPECT_EQ(model.verdict.has_value(), c.grade != nullptr) << c.name;

    const std::string text = format_report_text(model);
    const std::string json = format_report_json(model);
    if (c.dumps == 0) {
      EXPECT_NE(text.find("No known ROM found in the image.\n"), std::string::npos) << c.name << "\n" << text;
    } else {
      EXPECT_NE(text.find("Known ROMs found: " + std::to_string(c.dumps) + "\n"), std::string::npos)
          << c.name << "\n" << text;
    }
    const std::string dumps = json.substr(json.find("\"dumps\":["));
    // The slice ends at the first "}}]", so later objects are not counted. Without that marker,
    // npos + 3 wraps round to 2 and the two characters left give a count of 0, as the case with no
    // matches expects.
    EXPECT_EQ(occurrences(dumps.substr(0, dumps.find("}}]") + 3), "{\"sha1\":"), c.dumps) << c.name << "\n" << json;
    const std::string grade = c.grade ? std::string(c.grade) : "not in any database";
    EXPECT_NE(text.find("Verdict   " + grade), std::string::npos) << c.name << "\n" << text;
    const std::string json_grade = c.grade ? "\"" + std::string(c.grade) + "\"" : "null";
    // An image in no database has a bare null as its grade here, where the text has words instead.
    EXPECT_NE(json.find("],\"verdict\":{\"grade\":" + json_grade), std::string::npos) << c.name << "\n" << json;

    CollectionTally tally;
    tally_report(model, tally);
    EXPECT_EQ(tally.files, 1u) << c.name;
    // The tally is new for each case, so the one counter that fits the grade must stand at exactly
    // 1.
    EXPECT_EQ(c.grade == nullptr ? tally.unknown : std::string(c.grade) == "good" ? tally.good : tally.bad, 1u)
        << c.name;
  }
}

}  // namespace
}  // namespace msxdump::info::test
