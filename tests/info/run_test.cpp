// The command line, the report's faults (no database, unreadable image), its text and
// its JSON strings.
#include <gtest/gtest.h>

#include <algorithm>

#include "crypto/crc32.h"
#include "fixtures.h"
#include "report/json.h"
#include "info/run.h"
#include "test_drive.h"

namespace msxdump::info::test {
namespace {

TEST(Arguments, AcceptedAndRefused) {
  // Each case is judged by the parser alone: none of the files named here has to exist, as nothing
  // is opened before run_info.
  const struct {
    std::vector<std::string> arguments;
    bool accepted;
  } cases[] = {
      {{}, true},
      {{"a.rom"}, true},
      {{"a.rom", "b.rom", "--json"}, true},
      {{"--db", "x.xml", "--extract", "out.rom", "--force", "a.rom"}, true},
      {{"--", "--json"}, true},  // an image named --json
      {{"a.rom", "b.rom", "c.rom"}, true},  // a collection
      {{"--compare", "a.rom", "b.rom", "--json"}, true},
      {{"--compare", "a.rom"}, false},
      {{"--compare", "-", "a.rom"}, true},
      {{"--compare", "-", "-"}, false},  // standard input is read once
      {{"-", "a.rom", "-"}, false},
      {{"--compare", "a.rom", "b.rom", "c.rom"}, false},
      {{"--compare", "--dat", "x.dat", "a.rom", "b.rom"}, false},  // it would read no database
      {{"--compare", "--extract", "x.rom", "a.rom", "b.rom"}, false},
      {{"--compare", "--lookup", "12345678"}, false},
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
      {{"--brief", "shelf"}, true},
      {{"--brief", "--json", "shelf"}, false},
      {{"--brief", "--compare", "a.rom", "b.rom"}, false},
      {{"--audit", "--dat", "x.dat", "shelf"}, true},
      {{"--audit", "shelf"}, false},  // no DAT to audit against
      {{"--fixdat", "fix.dat", "--dat", "x.dat", "--force", "a.rom", "b.rom"}, true},
      {{"--fixdat", "fix.dat", "shelf"}, false},
      {{"--fixdat"}, false},
      {{"--audit", "--dat", "x.dat", "--report", "r.json"}, false},
      {{"--audit", "--dat", "x.dat", "--brief", "shelf"}, false},
      {{"--jobs", "1", "--no-cache", "a.rom"}, true},
      {{"--jobs", "256", "a.rom"}, true},
      {{"--jobs", "0", "a.rom"}, false},
      {{"--jobs", "257", "a.rom"}, false},
      {{"--jobs", "-1", "a.rom"}, false},
      {{"--jobs", "2x", "a.rom"}, false},
      {{"--jobs", "99999999999", "a.rom"}, false},
      {{"--jobs"}, false},
  };
  for (const auto& c : cases) {
    Options options;
    std::string error;
    std::string joined;
    // Brackets around each argument make an empty one visible in a failure message, where
    // --extract "" reads as [--extract][].
    for (const auto& a : c.arguments) joined += "[" + a + "]";
    EXPECT_EQ(parse_arguments(c.arguments, options, error), c.accepted) << joined << " " << error;
    // The error text and the result must agree: a refusal has to say why, and an accepted line
    // must leave the text empty.
    EXPECT_EQ(error.empty(), c.accepted) << joined;
  }
  Options options;
  std::string error;
  // After a bare -- the rest are image names, so --json lands in images and the option of that
  // name stays off.
  ASSERT_TRUE(parse_arguments({"--", "--json"}, options, error));
  EXPECT_FALSE(options.json);
  EXPECT_EQ(options.images, std::vector<std::string>{"--json"});
  ASSERT_TRUE(parse_arguments({"--fixdat", "fix.dat", "--dat", "x.dat", "shelf"}, options, error));
  EXPECT_TRUE(options.audit) << "a fixdat is the audit's";
}

TEST(Arguments, AWrongValueIsNamedWithWhatTheOptionNeeds) {
  // The errors are compared whole, not searched for a part, so a change of wording in the parser
  // has to be made here too. A missing value, an empty one and one out of range get the same
  // sentence for an option.
  const struct {
    std::vector<std::string> arguments;
    const char* error;
  } cases[] = {
      {{"--db"}, "--db needs a file name"},
      {{"--dat", "", "a.rom"}, "--dat needs a file name"},
      {{"--mame", ""}, "--mame needs a folder name"},
      {{"--jobs", "0"}, "--jobs needs a number of files at a time, from 1 to 256"},
      {{"a.rom", "--jobs"}, "--jobs needs a number of files at a time, from 1 to 256"},
      {{"--json=1"}, "unknown option --json=1"},
      {{"--compare", "-", "-"}, "standard input (-) can be read only once"},
  };
  for (const auto& c : cases) {
    Options options;
    std::string error;
    EXPECT_FALSE(parse_arguments(c.arguments, options, error));
    EXPECT_EQ(error, c.error);
  }
  Options options;
  std::string error;
  // A repeated --dat adds to the list in the order given, while --mame and --jobs each fill a
  // single value.
  ASSERT_TRUE(parse_arguments({"--dat", "a.dat", "--dat", "b.dat", "--mame", "lists", "--jobs", "3", "x.rom"}, options,
                              error));
  EXPECT_EQ(options.dats, (std::vector<std::string>{"a.dat", "b.dat"}));
  EXPECT_EQ(options.mame, "lists");
  EXPECT_EQ(options.jobs, 3u);
  EXPECT_EQ(options.images, std::vector<std::string>{"x.rom"});
}

TEST(Arguments, HelpFitsEightyColumns) {
  const std::string help = usage_text();
  // The loop steps from one line end to the next, and end is set in the body before the step uses
  // it. The help text must therefore finish with a line end, or find would have no end to give for
  // the last line.
  for (std::size_t start = 0, end; start < help.size(); start = end + 1) {
    // The line end itself is not counted, so a line may hold exactly 80 characters.
    end = help.find('\n', start);
    EXPECT_LE(end - start, 80u) << help.substr(start, end - start);
  }
}

class Report : public ::testing::Test {
 protected:
  // Each test gets a folder of its own, made before it and removed with its content after it, so
  // tests can reuse names such as dump.rom without meeting each other's files.
  void SetUp() override { folder_ = msxdump::test::make_temp_folder("info-report"); }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // Paths are handed out as strings because the tests both pass them to run_info and look for
  // them, letter for letter, in its messages.
  std::string path(const char* name) const { return (folder_ / name).string(); }

  std::filesystem::path folder_;
};

TEST_F(Report, WithoutDatabaseTheRestStillPrints) {
  // Four banks of 64 KiB, of which only bank 0 gets data. That is why bank 3, at 3 * 0x10000 =
  // 0x030000, must be called blank and the distinct data must fit in 64 KiB.
  Bytes image(4 * 64 * KiB, 0xFF);
  place(image, 0, random_bytes(64 * KiB, 41));
  write_file(path("dump.rom"), image);
  Options options;
  options.images = {path("dump.rom")};

  // The second argument lists the database files to look for and the third the MAME folders. None
  // of them exists, and the run must still end as a normal report that names each place it looked
  // in.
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

// A data line that never changes in the whole image is named, in the text and the JSON,
// on every bank that is not blank.
TEST_F(Report, StuckDataLinesAreNamed) {
  Bytes image(4 * 64 * KiB, 0xFF);
  place(image, 0, random_bytes(64 * KiB, 41));
  // Bank 1 keeps its 0xFF filling, so the image has data, padding, data and, once the last fill is
  // done, a bank of zeros.
  place(image, 2 * 64 * KiB, random_bytes(64 * KiB, 42));
  // 0xDF is 1101 1111 in binary, so the mask clears bit 5 and leaves the other lines as they were.
  // Bank 1 turns from 0xFF to 0xDF throughout and so no longer counts as blank.
  for (std::uint32_t i = 0; i < 3 * 64 * KiB; ++i) image[i] &= 0xDF;  // D5 at 0, the padding of bank 1 too
  // D5 is 0 in this bank as well, so the line stays constant over the whole image, yet the bank is
  // blank and must be left out of "banks 0-2".
  std::fill(image.begin() + 3 * 64 * KiB, image.end(), 0x00);
  write_file(path("dump.rom"), image);
  Options options;
  options.images = {path("dump.rom")};
  const auto text = run_info(options, {});
  EXPECT_NE(text.output.find("\nData line D5 stuck at 0 in banks 0-2: a dirty or dead contact, most likely.\n"),
            std::string::npos)
      << text.output;
  options.json = true;
  const auto json = run_info(options, {});
  EXPECT_NE(json.output.find(R"("stuck_lines":[{"line":"D5","level":0}]})"), std::string::npos) << json.output;
  // A blank bank still carries the key, with an empty list, so a reader of the JSON finds the same
  // fields on it.
  EXPECT_NE(json.output.find(R"("state":"blank-00","data":{"offset":0,"length":0},"stuck_lines":[]})"),
            std::string::npos)
      << json.output;
}

// A database named on the command line must be read; one found by looking that will not
// read is skipped with one line on standard error, and the others are still read.
TEST_F(Report, NamedDatabasesMustReadFoundOnesMaySkip) {
  write_file(path("dump.rom"), random_bytes(64 * KiB, 42));
  write_file(path("broken.xml"), std::string("<softwaredb><software>"));
  write_file(path("good.xml"), database_xml(software_xml("Game", "Maker", "1986",
                                                         "<dump><rom><hash>" + std::string(40, 'a') +
                                                             "</hash></rom></dump>")));
  Options options;
  options.images = {path("dump.rom")};
  // The three paths cover the three outcomes of looking: an absent file is passed over without a
  // word, a broken one is skipped with a message, and the good one is read.
  const auto skipped = run_info(options, {path("absent.xml"), path("broken.xml"), path("good.xml")});
  EXPECT_EQ(skipped.status, kExitReport);
  const std::string skip_line = "msxdump-info: skipped: Software database " + path("broken.xml") + " is not readable XML";
  EXPECT_EQ(skipped.errors.substr(0, skip_line.size()), skip_line) << skipped.errors;
  // The first line end found is also the last character, which proves that there is exactly one
  // line and so no message about absent.xml.
  EXPECT_EQ(skipped.errors.find('\n'), skipped.errors.size() - 1) << skipped.errors;
  EXPECT_NE(skipped.output.find("Database  openMSX         " + path("good.xml") + " (1 known dump)\n"),
            std::string::npos)
      << skipped.output;
  // Every multiple of 8 KiB up to 64 KiB at every 8 KiB: 8 + 7 + ... + 1.
  EXPECT_NE(skipped.output.find("Searched 36 windows"), std::string::npos) << skipped.output;
  EXPECT_NE(skipped.output.find("Verdict   not in any database"), std::string::npos) << skipped.output;

  // Here each database is named by option. The DAT case with good.xml shows that well-formed XML
  // is not enough: the file also has to be of the right kind.
  const struct {
    std::vector<std::string> arguments;
    std::string says;
  } named[] = {
      {{"--db", path("absent.xml")}, "Software database " + path("absent.xml") + " cannot be opened (no such file)."},
      {{"--db", path("broken.xml")}, "Software database " + path("broken.xml") + " is not readable XML"},
      {{"--dat", path("absent.dat")}, "DAT file " + path("absent.dat") + " cannot be opened (no such file)."},
      {{"--dat", path("good.xml")}, "not a Logiqx DAT file"},
      {{"--mame", path("nowhere")}, "No MAME software list of MSX cartridges in " + path("nowhere")},
      {{"--mame", path("")}, "msx1_cart.xml is not readable"},
  };
  // The --mame case with path("") names the test's own folder, so this cut-off list must be on
  // disk before the loop runs.
  write_file(path("msx1_cart.xml"), std::string("<softwarelist name=\"msx1_cart\">"));
  for (const auto& c : named) {
    std::vector<std::string> arguments = c.arguments;
    arguments.push_back(path("dump.rom"));
    Options named_options;
    std::string error;
    ASSERT_TRUE(parse_arguments(arguments, named_options, error)) << error;
    // good.xml is offered as a database to be found, but it does not rescue the run: a named
    // database that fails ends it before anything is reported.
    const auto result = run_info(named_options, {path("good.xml")});
    EXPECT_EQ(result.status, kExitFailure) << c.says;
    EXPECT_TRUE(result.output.empty()) << result.output;
    EXPECT_NE(result.errors.find(c.says), std::string::npos) << result.errors;
  }
}

// The reason a file cannot be read is given; a folder with nothing in it is no image.
TEST_F(Report, UnreadableImage) {
  // The folder has a ROM's name but holds no file, so the run must look at what the path is and
  // not at its ending.
  std::filesystem::create_directory(path("folder.rom"));
  const struct {
    std::string image;
    std::string says;
  } cases[] = {
      {path("absent.rom"), "the image " + path("absent.rom") + " cannot be opened (no such file).\n"},
      {path("folder.rom"), "no file was found to identify"},
  };
  for (const auto& c : cases) {
    Options options;
    options.images = {c.image};
    const auto result = run_info(options, {});
    EXPECT_EQ(result.status, kExitFailure) << c.image;
    // No report may be started for an image that could not be read, so the heading must be absent
    // as well as the message present.
    EXPECT_EQ(result.output.find("Image "), std::string::npos) << result.output;
    EXPECT_NE(result.errors.find(c.says), std::string::npos) << result.errors;
  }
}

// A file whose size is no whole number of 8 KiB blocks is reported with a warning.
TEST_F(Report, CutOffImageIsWarnedOf) {
  // 122 blocks of 8192 bytes are 999424, which leaves 576 bytes over. The second file, 48 KiB, is
  // exactly 6 blocks and must bring no warning.
  write_file(path("cut.rom"), random_bytes(1000000, 7));
  write_file(path("whole.rom"), random_bytes(48 * KiB, 7));
  Options options;
  options.images = {path("cut.rom")};
  const auto text = run_info(options, {});
  EXPECT_EQ(text.status, kExitReport);
  EXPECT_NE(text.output.find("\nWarning   1000000 bytes is not a whole number of 8 KiB blocks"), std::string::npos)
      << text.output;
  options.json = true;
  EXPECT_NE(run_info(options, {}).output.find(R"("warnings":["1000000 bytes is not a whole number)"), std::string::npos);
  options.images = {path("whole.rom")};
  // Without a warning the JSON still has the key, with an empty list.
  EXPECT_NE(run_info(options, {}).output.find(R"("warnings":[],)"), std::string::npos);
}

TEST_F(Report, SummaryAndComparison) {
  // The nine digits are the usual check input for CRC-32, whose known result is CBF43926. The
  // second file differs in its last byte alone, at offset 8.
  write_file(path("a.rom"), std::string("123456789"));
  write_file(path("b.rom"), std::string("123456780"));
  Options options;
  options.images = {path("a.rom")};
  const auto one = run_info(options, {});
  EXPECT_NE(one.output.find("Size      9 bytes\nCRC-32    CBF43926\n"
                            "SHA-1     f7c3bc1d808e04732adf679965ccc34ca7ae3441\n"),
            std::string::npos)
      << one.output;

  // Naming one file twice is allowed in a comparison, unlike standard input, which can be read
  // once.
  options.images = {path("a.rom"), path("a.rom")};
  options.compare = true;
  const auto same = run_info(options, {});
  EXPECT_EQ(same.status, kExitReport);
  EXPECT_NE(same.output.find("The images are identical."), std::string::npos) << same.output;

  options.images = {path("a.rom"), path("b.rom")};
  const auto differ = run_info(options, {});
  // A difference has a status of its own, so a script can learn the result without reading the
  // text.
  EXPECT_EQ(differ.status, kExitDiffer);
  EXPECT_NE(differ.output.find("The images differ: 1 byte in 1 of 1 banks.\n"
                               "  bank  0  0x000000  1 byte differs, first at 0x000008\n"),
            std::string::npos)
      << differ.output;
}

// One clrmamepro game line of a DAT file.
std::string dat_game(const std::string& name, const Bytes& rom) {
  char crc[16];
  // The width of 8 keeps leading zeros, so a small CRC-32 still has all its digits. The buffer
  // holds those 8 digits and the closing NUL with room to spare.
  std::snprintf(crc, sizeof crc, "%08x", crc32_compute(rom.data(), static_cast<std::uint32_t>(rom.size())));
  // The name goes between the quotes exactly as given, so it must hold no quote itself. Control
  // characters pass through, which a later test relies on.
  return "game ( name \"" + name + "\" rom ( name \"x.rom\" size " + std::to_string(rom.size()) + " crc " + crc +
         " sha1 " + hex_sha1(rom) + " ) )\n";
}

// Files and folders in one run: the databases read once and listed once, every file
// reported in order (a folder's files by name, those in folders below it too), one that
// cannot be read said on standard error without stopping the others, and a last line
// that counts them by grade.
TEST_F(Report, CollectionInOneRun) {
  const Bytes good = random_bytes(32 * KiB, 1), bad = random_bytes(16 * KiB, 2), hacked = random_bytes(64 * KiB, 3);
  // The grades come from the names: [b1] marks a bad dump and [h] a changed one, while the plain
  // name counts as good. The file a-unknown.rom is left out of the DAT on purpose.
  write_file(path("games.dat"), "clrmamepro ( name \"Hand-made\" )\n" + dat_game("Good Game", good) +
                                    dat_game("Bad Game [b1]", bad) + dat_game("Hacked Game [h]", hacked));
  std::filesystem::create_directories(path("shelf/box"));
  write_file(path("shelf/b-bad.rom"), bad);
  write_file(path("shelf/a-unknown.rom"), random_bytes(32 * KiB, 4));
  write_file(path("shelf/box/hacked.rom"), hacked);
  write_file(path("good.rom"), good);

  Options options;
  std::string error;
  ASSERT_TRUE(parse_arguments({"--dat", path("games.dat"), path("good.rom"), path("shelf"), path("absent.rom")},
                              options, error))
      << error;
  const auto text = run_info(options, {});
  EXPECT_EQ(text.status, kExitFailure);  // one file could not be read
  EXPECT_EQ(text.errors, "msxdump-info: the image " + path("absent.rom") + " cannot be opened (no such file).\n");
  std::vector<std::string> images;
  // The heading is searched for with the line end before it, which the list of databases ahead of
  // the first image supplies. Line end, word and five blanks make the 11 characters skipped to
  // reach the path.
  for (std::size_t at = text.output.find("\nImage     "); at != std::string::npos;
       at = text.output.find("\nImage     ", at + 1)) {
    images.push_back(text.output.substr(at + 11, text.output.find('\n', at + 1) - at - 11));
  }
  // A folder's files are named as the system joins paths (a backslash on Windows).
  const auto shelf = folder_ / "shelf";
  EXPECT_EQ(images, (std::vector<std::string>{path("good.rom"), (shelf / "a-unknown.rom").string(),
                                              (shelf / "b-bad.rom").string(), (shelf / "box" / "hacked.rom").string()}))
      << text.output;
  // rfind without a position gives the last occurrence. As that one is at 0, the list stands at
  // the head and is not repeated further on.
  EXPECT_EQ(text.output.rfind("Database  DAT Hand-made"), 0u) << "the databases, once, at the head";
  // The count is the last block, after the last empty line. Its grades add up to the files: 1
  // good, 1 modified, 1 bad, 1 unknown and 1 unreadable make 5.
  EXPECT_EQ(text.output.substr(text.output.rfind("\n\n") + 2),
            "Files     5 files: 1 good, 0 alternative, 1 modified, 1 bad, 1 unknown, 1 unreadable, 0 not a ROM, "
            "0 archives not read\n");

  // JSON: one document per line, each file in turn, then the count.
  options.json = true;
  const auto json = run_info(options, {});
  std::vector<std::string> lines;
  // Each document must end with a line end, the last one included, for this loop to step past it
  // and stop at the end of the output.
  for (std::size_t at = 0; at < json.output.size();) {
    const std::size_t end = json.output.find('\n', at);
    lines.push_back(json.output.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_EQ(lines.size(), 6u) << json.output;
  EXPECT_EQ(lines[0].rfind("{\"image\":{\"path\":" + json_string(path("good.rom")), 0), 0u) << lines[0];
  EXPECT_NE(lines[3].find("\"verdict\":{\"grade\":\"modified\""), std::string::npos) << lines[3];
  EXPECT_EQ(lines[4], "{\"image\":{\"path\":" + json_string(path("absent.rom")) +
                          "},\"error\":\"cannot be opened (no such file)\"}");
  EXPECT_EQ(lines[5], R"({"files":{"count":5,"good":1,"alternative":0,"modified":1,"bad":1,"unknown":1,"unreadable":1,"not_rom":0,"archives_unread":0}})");

  // A single image is reported as before: no count, its databases at its head.
  ASSERT_TRUE(parse_arguments({"--dat", path("games.dat"), path("good.rom")}, options, error)) << error;
  // The options were parsed anew, so the json set by hand above is gone and this report is text
  // again.
  const auto one = run_info(options, {});
  EXPECT_EQ(one.status, kExitReport);
  EXPECT_EQ(one.output.rfind("Database  DAT Hand-made", 0), 0u) << one.output;
  EXPECT_EQ(one.output.find("Files "), std::string::npos) << one.output;

  // The output comes file by file, as each is done.
  std::vector<std::string> pieces;
  ASSERT_TRUE(parse_arguments({"--json", "--dat", path("games.dat"), path("shelf")}, options, error)) << error;
  // With this function given, each piece goes to it as soon as it is ready and the result's own
  // output stays empty, so nothing is delivered twice.
  const auto streamed = run_info(options, {}, {}, [&](const std::string& output, const std::string&) {
    pieces.push_back(output);
    return true;
  });
  EXPECT_EQ(streamed.status, kExitReport);
  EXPECT_TRUE(streamed.output.empty());
  EXPECT_EQ(pieces.size(), 4u);  // three files and the count
}

// Names, titles and remarks from files never drive the terminal: an escape sequence in
// a DAT (set the window title, clear the screen) shows escaped in the text, and stays as
// it is, JSON-escaped, in the JSON.
// Files identified on many threads are reported byte for byte as on one, in their
// order, whatever finishes first: big distinct dumps beside quick small ones, unreadable
// files and a folder, in text and JSON.
TEST_F(Report, EveryJobCountReportsAlike) {
  std::string entries;
  std::filesystem::create_directories(path("shelf/box"));
  for (std::uint32_t i = 0; i < 24; ++i) {
    // Every third dump is 256 KiB, the rest 16 KiB, so the work per file varies and threads are
    // likely to finish out of order. The seeds differ, so no two dumps are alike.
    const Bytes rom = random_bytes((i % 3 == 0 ? 256 : 16) * KiB, 100 + i);
    // Where i % 4 is 3 the dump is not listed: 6 of the 24, which leaves 18 in the database.
    if (i % 4 != 3) entries += software_xml("Game " + std::to_string(i), "Maker", "1987",
                                            "<dump><rom><hash>" + hex_sha1(rom) + "</hash></rom></dump>");
    const std::string name = (i % 2 == 0 ? "shelf/" : "shelf/box/") + std::to_string(i) + ".rom";
    // The files 4, 9, 14 and 19 get random bytes in place of their dump. Number 19 was not listed
    // anyway, so three listed dumps are lost and 18 - 3 = 15 are found good. The others repeat
    // their dump until the image is full.
    write_file(folder_ / name, i % 5 == 4 ? random_bytes(kImageSize, 200 + i) : repeated(rom, kImageSize / rom.size()));
  }
  write_file(path("db.xml"), database_xml(entries));
  std::string single;
  for (const bool json : {false, true}) {
    for (const char* jobs : {"1", "3", "16"}) {
      Options options;
      std::string error;
      ASSERT_TRUE(parse_arguments({"--no-cache", "--jobs", jobs, "--db", path("db.xml"), path("shelf"),
                                   path("absent.rom")},
                                  options, error))
          << error;
      // This has to come after the parsing, which starts the options afresh and would clear it.
      options.json = json;
      const RunResult result = run_info(options, {});
      EXPECT_EQ(result.status, kExitFailure);
      // The run with one job comes first in the list and sets what the others must equal, once for
      // text and again for JSON. The errors are joined on, so the message about absent.rom must
      // match too.
      if (std::string(jobs) == "1") single = result.output + result.errors;
      EXPECT_EQ(result.output + result.errors, single) << "--jobs " << jobs << (json ? " --json" : "");
    }
    EXPECT_NE(single.find(json ? "\"good\":15" : "15 good"), std::string::npos) << single;  // 18 listed, 3 overwritten
  }
}

TEST_F(Report, ControlCharactersFromFilesAreShownEscaped) {
  const Bytes rom = random_bytes(32 * KiB, 5);
  // C2 9B is UTF-8 for U+009B, a single control that terminals may take for ESC and a bracket. The
  // literal is split after it so that the 1 of 1m is not read as part of the hex escape.
  write_file(path("hostile.dat"), "clrmamepro ( name \"Evil\x1b]0;owned\x07\" )\n" +
                                      dat_game("Game\x1b[2J\x1b[H\xc2\x9b" "1m [b1]", rom));
  write_file(path("game.rom"), rom);
  Options options;
  std::string error;
  // The same names reach the output by two ways, the report on an image and a lookup by SHA-1, and
  // both must escape them.
  for (const auto& arguments : std::vector<std::vector<std::string>>{
           {"--dat", path("hostile.dat"), path("game.rom")},
           {"--dat", path("hostile.dat"), "--lookup", hex_sha1(rom)}}) {
    ASSERT_TRUE(parse_arguments(arguments, options, error)) << error;
    const auto text = run_info(options, {});
    EXPECT_EQ(text.status, kExitReport);
    EXPECT_EQ(text.output.find_first_of("\x1b\x07"), std::string::npos) << text.output;
    EXPECT_EQ(text.output.find("\xc2\x9b"), std::string::npos);
    EXPECT_NE(text.output.find("DAT Evil\\x1B]0;owned\\x07"), std::string::npos) << text.output;
    EXPECT_NE(text.output.find("Game\\x1B[2J\\x1B[H\\u009B1m [b1]"), std::string::npos) << text.output;
    options.json = true;
    const auto json = run_info(options, {});
    EXPECT_NE(json.output.find(R"("Game\u001b[2J\u001b[H)" "\xc2\x9b" R"(1m [b1]")"), std::string::npos) << json.output;
  }
}

// A CRC-32 may be written as C writes it; a DAT's name too long for the column does not
// run into its path.
TEST_F(Report, LookupTakesHexPrefixAndLongLabelsKeepTheirPath) {
  const Bytes rom = random_bytes(16 * KiB, 6);
  const std::string name = "Long Collection Name (20260101-000000)";
  write_file(path("long.dat"), "clrmamepro ( name \"" + name + "\" )\n" + dat_game("Game", rom));
  char crc[16];
  std::snprintf(crc, sizeof crc, "%08x", crc32_compute(rom.data(), static_cast<std::uint32_t>(rom.size())));
  // The empty prefix checks that plain digits work beside both spellings of the hex mark.
  for (const std::string prefix : {"0x", "0X", ""}) {
    Options options;
    std::string error;
    ASSERT_TRUE(parse_arguments({"--dat", path("long.dat"), "--lookup", prefix + crc}, options, error)) << error;
    const auto result = run_info(options, {});
    EXPECT_EQ(result.status, kExitReport) << prefix << result.errors;
    EXPECT_NE(result.output.find("  Verdict   good"), std::string::npos) << result.output;
    // The path normally starts in column 26, after 10 characters of heading and 16 of label. A
    // longer label takes the line for itself, and the path moves to the next one, indented to the
    // same column.
    EXPECT_NE(result.output.find("Database  DAT " + name + "\n" + std::string(26, ' ') + path("long.dat") +
                                 " (1 known dump)\n"),
              std::string::npos)
        << result.output;
  }
}

TEST(JsonString, EscapesAndRepairs) {
  // One U+FFFD, the bytes EF BF BD, stands for each byte that fits no valid sequence, so the three
  // bytes of a surrogate give three of them. The case with a NUL states its length, 15, and is
  // split so that the d of "del" does not join 1F.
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
  // U+2028 and U+2029 are legal in JSON but were line ends in older JavaScript, so they are
  // escaped although they are valid UTF-8; other valid letters pass unchanged.
  for (const auto& c : cases) EXPECT_EQ(json_string(c.input), c.expected) << c.input;
}

}  // namespace
}  // namespace msxdump::info::test
