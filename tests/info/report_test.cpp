// The command line, the report's faults (no database, unreadable image), its text and
// its JSON strings.
#include <gtest/gtest.h>

#include "fixtures.h"
#include "info/json.h"
#include "info/run.h"
#include "test_drive.h"

namespace msxdump::info::test {
namespace {

// Drives the three entry points of the info tool in turn: parse_arguments on lists of words,
// run_info on real files in a temporary folder, and json_string on single strings. run_info hands
// back its exit status, its output and its error text as values, so the tests compare these
// instead of starting a process. Most report checks look for a part of the text, which leaves the
// wording around it free to change. The expected texts hold full paths, so they are built with the
// same path() helper that names the files.
TEST(Arguments, AcceptedAndRefused) {
  // Two of the rows differ by one word: writing to msx_dump.rom is refused when no image is given,
  // but accepted once --report is there to name the image. An empty value, as in the --extract
  // row, is refused just like a missing one.
  const struct {
    std::vector<std::string> arguments;
    bool accepted;
  } cases[] = {
      {{}, true},
      {{"a.rom"}, true},
      {{"a.rom", "b.rom", "--json"}, true},
      {{"--db", "x.xml", "--extract", "out.rom", "--force", "a.rom"}, true},
      {{"--", "--json"}, true},  // an image named --json
      {{"a.rom", "b.rom", "c.rom"}, false},
      {{"--db"}, false},
      {{"--extract", ""}, false},
      {{"--force", "a.rom"}, false},
      {{"--extract", "out.rom", "a.rom", "b.rom"}, false},
      {{"--extract", "a.rom", "a.rom"}, false},
      {{"--extract", "msx_dump.rom"}, false},
      {{"--verbose"}, false},
      {{"--report", "runs/r.json", "--json"}, true},
      {{"--report", "r.json", "--extract", "msx_dump.rom"}, true},  // checked against the image it names
      {{"--report"}, false},
      {{"--report", "r.json", "a.rom"}, false},
      {{"--report", "r.json", "--lookup", "12345678"}, false},
  };
  // Options and error are new for each row, so nothing set by one command line can leak into the
  // next.
  for (const auto& c : cases) {
    Options options;
    std::string error;
    std::string joined;
    // The brackets keep an empty argument visible in a failure message: --extract with an empty
    // value prints as [--extract][].
    for (const auto& a : c.arguments) joined += "[" + a + "]";
    EXPECT_EQ(parse_arguments(c.arguments, options, error), c.accepted) << joined << " " << error;
    // A refusal must come with a message, and an accepted line must leave the error empty.
    EXPECT_EQ(error.empty(), c.accepted) << joined;
  }
  Options options;
  std::string error;
  // The table proves only that this line is accepted; here the word after -- must land among the
  // images and leave the JSON switch off.
  ASSERT_TRUE(parse_arguments({"--", "--json"}, options, error));
  EXPECT_FALSE(options.json);
  EXPECT_EQ(options.images, std::vector<std::string>{"--json"});
}

// Gives each test a folder of its own, made before it and removed with all its contents after it.
// Tests can therefore reuse names such as dump.rom.
class Report : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = msxdump::test::make_temp_folder("info-report"); }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // An empty name yields the folder itself, which the --mame row further down relies on.
  std::string path(const char* name) const { return (folder_ / name).string(); }

  std::filesystem::path folder_;
};

TEST_F(Report, WithoutDatabaseTheRestStillPrints) {
  // Four banks of 64 KiB, with data in the first alone. Bank 3 starts at 3 * 0x10000 = 0x030000
  // and is all 0xFF, and the distinct data is the 64 KiB of bank 0: the two lines checked at the
  // end.
  Bytes image(4 * 64 * KiB, 0xFF);
  place(image, 0, random_bytes(64 * KiB, 41));
  write_file(path("dump.rom"), image);
  Options options;
  options.images = {path("dump.rom")};

  // None of these places exist. Databases that were merely looked for may be absent, so the status
  // is still that of a finished report.
  const auto none = run_info(options, {path("nowhere/softwaredb.xml"), path("elsewhere.xml")}, {path("mame")});
  EXPECT_EQ(none.status, kExitReport);
  EXPECT_NE(none.output.find("No openMSX software database found (looked for " + path("nowhere/softwaredb.xml") +
                             ", " + path("elsewhere.xml") + ")"),
            std::string::npos)
      << none.output;
  EXPECT_NE(none.output.find("No MAME software list found (looked in " + path("mame") + ")"), std::string::npos)
      << none.output;
  EXPECT_NE(none.output.find("bank  3  0x030000  blank (all 0xFF)"), std::string::npos) << none.output;
  EXPECT_NE(none.output.find("Distinct data fits in 64 KiB."), std::string::npos) << none.output;
}

// A data line that never changes in a bank of data is named, in the text and the JSON.
TEST_F(Report, StuckDataLinesAreNamed) {
  Bytes image(4 * 64 * KiB, 0xFF);
  place(image, 0, random_bytes(64 * KiB, 41));
  place(image, 2 * 64 * KiB, random_bytes(64 * KiB, 42));
  // 0xDF has bit 5 clear, so the mask forces D5 low in banks 0 to 2. Bank 1 becomes 0xDF
  // throughout, and bank 3 keeps its 0xFF.
  for (std::uint32_t i = 0; i < 3 * 64 * KiB; ++i) image[i] &= 0xDF;  // D5 at 0, the blank bank 1 too
  write_file(path("dump.rom"), image);
  Options options;
  options.images = {path("dump.rom")};
  const auto text = run_info(options, {});
  // Bank 1 has D5 low as well but holds no data, so the list reads 0, 2 and not 0-2.
  EXPECT_NE(text.output.find("\nData line D5 stuck at 0 in banks 0, 2: a dirty or dead contact, most likely.\n"),
            std::string::npos)
      << text.output;
  options.json = true;
  const auto json = run_info(options, {});
  EXPECT_NE(json.output.find(R"("stuck_lines":[{"line":"D5","level":0}]})"), std::string::npos) << json.output;
  // The untouched bank 3 is the one that answers to blank-ff: it has no data range, and no line is
  // called stuck although every one is constant.
  EXPECT_NE(json.output.find(R"("state":"blank-ff","data":{"offset":0,"length":0},"stuck_lines":[]})"),
            std::string::npos)
      << json.output;
}

// A database named on the command line must be read; one found by looking that will not
// read is skipped with one line on standard error, and the others are still read.
TEST_F(Report, NamedDatabasesMustReadFoundOnesMaySkip) {
  write_file(path("dump.rom"), random_bytes(64 * KiB, 42));
  write_file(path("broken.xml"), std::string("<softwaredb><software>"));
  // The hash is well formed but is not that of the dump, so this database loads, counts one known
  // dump and still gives no match.
  write_file(path("good.xml"), database_xml(software_xml("Game", "Maker", "1986",
                                                         "<dump><rom><hash>" + std::string(40, 'a') +
                                                             "</hash></rom></dump>")));
  Options options;
  options.images = {path("dump.rom")};
  // The three candidates cover the three outcomes: absent, unreadable and good. Only the
  // unreadable one earns a line on standard error.
  const auto skipped = run_info(options, {path("absent.xml"), path("broken.xml"), path("good.xml")});
  EXPECT_EQ(skipped.status, kExitReport);
  const std::string skip_line = "msxdump-info: skipped: Software database " + path("broken.xml") + " is not readable XML";
  EXPECT_EQ(skipped.errors.substr(0, skip_line.size()), skip_line) << skipped.errors;
  // The first line break is also the last character, so there is exactly one line. With empty
  // errors both sides would be npos and agree; the prefix check above catches that case.
  EXPECT_EQ(skipped.errors.find('\n'), skipped.errors.size() - 1) << skipped.errors;
  EXPECT_NE(skipped.output.find("Database  openMSX         " + path("good.xml") + " (1 known dump)\n"),
            std::string::npos)
      << skipped.output;
  // Every multiple of 8 KiB up to 64 KiB at every 8 KiB: 8 + 7 + ... + 1.
  EXPECT_NE(skipped.output.find("Searched 36 windows"), std::string::npos) << skipped.output;
  EXPECT_NE(skipped.output.find("Verdict   not in any database"), std::string::npos) << skipped.output;

  const struct {
    std::vector<std::string> arguments;
    std::string says;
  } named[] = {
      {{"--db", path("absent.xml")}, "Software database " + path("absent.xml") + " cannot be opened."},
      {{"--db", path("broken.xml")}, "Software database " + path("broken.xml") + " is not readable XML"},
      {{"--dat", path("absent.dat")}, "DAT file " + path("absent.dat") + " cannot be opened."},
      {{"--dat", path("good.xml")}, "not a Logiqx DAT file"},
      {{"--mame", path("nowhere")}, "No MAME software list of MSX cartridges in " + path("nowhere")},
      {{"--mame", path("")}, "msx1_cart.xml is not readable"},
  };
  // Must exist before the loop runs, since the last row points --mame at the folder itself. The
  // list is left unclosed, so it is found but cannot be parsed.
  write_file(path("msx1_cart.xml"), std::string("<softwarelist name=\"msx1_cart\">"));
  for (const auto& c : named) {
    std::vector<std::string> arguments = c.arguments;
    arguments.push_back(path("dump.rom"));
    Options named_options;
    std::string error;
    ASSERT_TRUE(parse_arguments(arguments, named_options, error)) << error;
    // A good database is offered among the found ones every time: it must not make up for a named
    // one that fails.
    const auto result = run_info(named_options, {path("good.xml")});
    EXPECT_EQ(result.status, kExitFailure) << c.says;
    // A failing named database stops the run before any of the report is put out.
    EXPECT_TRUE(result.output.empty()) << result.output;
    EXPECT_NE(result.errors.find(c.says), std::string::npos) << result.errors;
  }
}

TEST_F(Report, UnreadableImage) {
  std::filesystem::create_directory(path("folder.rom"));
  for (const std::string& image : {path("absent.rom"), path("folder.rom")}) {
    Options options;
    options.images = {image};
    const auto result = run_info(options, {});
    EXPECT_EQ(result.status, kExitFailure) << image;
    EXPECT_TRUE(result.output.empty()) << result.output;
    // The text stops at "cannot be" because a missing file and a folder may fail for different
    // reasons.
    EXPECT_NE(result.errors.find("the image " + image + " cannot be"), std::string::npos) << result.errors;
  }
  Options options;
  // The same missing path twice must fail, not pass as two identical images.
  options.images = {path("absent.rom"), path("absent.rom")};
  EXPECT_EQ(run_info(options, {}).status, kExitFailure);
}

TEST_F(Report, SummaryAndComparison) {
  // The digits 1 to 9 are the usual check input for CRC-32, whose well-known result is CBF43926.
  write_file(path("a.rom"), std::string("123456789"));
  write_file(path("b.rom"), std::string("123456780"));
  Options options;
  options.images = {path("a.rom")};
  const auto one = run_info(options, {});
  EXPECT_NE(one.output.find("Size      9 bytes\nCRC-32    CBF43926\n"
                            "SHA-1     f7c3bc1d808e04732adf679965ccc34ca7ae3441\n"),
            std::string::npos)
      << one.output;

  options.images = {path("a.rom"), path("a.rom")};
  const auto same = run_info(options, {});
  EXPECT_EQ(same.status, kExitReport);
  EXPECT_NE(same.output.find("The images are identical."), std::string::npos) << same.output;

  // The files part at their ninth and last character, '9' against '0', hence offset 0x000008. Nine
  // bytes still count as one bank.
  options.images = {path("a.rom"), path("b.rom")};
  const auto differ = run_info(options, {});
  EXPECT_EQ(differ.status, kExitDiffer);
  EXPECT_NE(differ.output.find("The images differ: 1 byte in 1 of 1 banks.\n"
                               "  bank  0  0x000000  1 byte differs, first at 0x000008\n"),
            std::string::npos)
      << differ.output;
}

TEST(JsonString, EscapesAndRepairs) {
  // Each byte that cannot be part of valid UTF-8 becomes its own U+FFFD (EF BF BD), so the three
  // bytes ED A0 80 give three of them. The row with a NUL passes its length, 15, because the
  // string would otherwise end at the NUL, and its literal is split after \x1F because the d and e
  // of "del" would be read as more hex digits.
  const struct {
    std::string input;
    std::string expected;
  } cases[] = {
      {"", "\"\""},
      {"Penguin Adventure", "\"Penguin Adventure\""},
      {"say \"hi\" \\ there", "\"say \\\"hi\\\" \\\\ there\""},
      {"tab\tline\nret\rbs\bff\f", "\"tab\\tline\\nret\\rbs\\bff\\f\""},
      {std::string("nul\0one\x01us\x1F" "del\x7F", 15), "\"nul\\u0000one\\u0001us\\u001fdel\\u007f\""},
      {"Jos\xC3\xA9 \xE3\x82\xB2 \xF0\x9F\x8E\xAE", "\"Jos\xC3\xA9 \xE3\x82\xB2 \xF0\x9F\x8E\xAE\""},
      {"line\xE2\x80\xA8para\xE2\x80\xA9", "\"line\\u2028para\\u2029\""},
      {"latin1 \xE9!", "\"latin1 \xEF\xBF\xBD!\""},                 // lone lead byte
      {"\x80\xBF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},                 // stray continuations
      {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},                 // overlong '/'
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""}, // a surrogate
      {"\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // past U+10FFFF
      {"cut \xE3\x82", "\"cut \xEF\xBF\xBD\xEF\xBF\xBD\""},         // sequence cut off at the end
  };
  for (const auto& c : cases) EXPECT_EQ(json_string(c.input), c.expected) << c.input;
}

}  // namespace
}  // namespace msxdump::info::test
