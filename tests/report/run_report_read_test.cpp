// The run report: what the writer writes the reader reads back whole, the compact copy,
// the malformed and foreign documents refused, and docs/report.md naming exactly the
// fields written.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "report/run_report.h"

namespace msxdump::report::test {
namespace {

// Forty lower-case hex digits, the form the reader takes: the refusal table below turns away both
// forty capitals and a three-digit text.
const std::string kSha1 = "5b7e6a3f0c8d9e2a1b4c6d8e0f1a2b3c4d5e6f70";

// Pastes the two arguments in as raw JSON, unquoted and unchecked, so a caller can hand in null,
// an array or a value of the wrong type. The spaces and line ends between members matter, since
// the compact copy has to drop them. The text must go on ending in a line end, a brace and a line
// end, because the cut-off case removes exactly those three characters.
std::string report_with(const std::string& image, const std::string& exit = R"({"status": 0, "meaning": "a complete dump was saved"})") {
  return "{\n  \"tool\": \"msxdump\",\n  \"version\": \"0.1.0\",\n  \"duration_seconds\": 4.391e0,\n"
         "  \"banks\": [{\"index\":0,\"differing_ranges\":[]}],\n  \"image\": " + image +
         ",\n  \"exit\": " + exit + "\n}\n";
}

// Joined from kSha1, which has to stay defined above it: globals of one source file are
// initialised from top to bottom.
const std::string kImage = R"({"path": "msx_dump.rom", "saved": true, "size": 2097152, "crc32": "6C0D7D8B", "sha1": ")" + kSha1 + "\"}";

TEST(RunReportRead, ReadsTheImageAndExit) {
  RunReport report;
  std::string compact;
  std::string error;
  // The fourth argument is optional. When given, it receives the same document with the white
  // space outside strings removed.
  ASSERT_TRUE(parse_run_report(report_with(kImage), report, error, &compact)) << error;
  ASSERT_TRUE(report.image.has_value());
  EXPECT_EQ(report.image->path, "msx_dump.rom");
  EXPECT_EQ(report.image->size, 2097152u);
  // The document holds the checksum as eight hex digits in a string, while the report holds it as
  // a number.
  EXPECT_EQ(report.image->crc32, 0x6C0D7D8Bu);
  EXPECT_EQ(report.image->sha1, kSha1);
  EXPECT_EQ(report.exit.status, 0);
  EXPECT_EQ(report.exit.meaning, "a complete dump was saved");
  // Members that the checks above never look at, such as tool and banks, are in the copy too. The
  // number stays spelled 4.391e0 rather than being reformatted, and the spaces inside the meaning
  // text survive.
  EXPECT_EQ(compact,
            R"({"tool":"msxdump","version":"0.1.0","duration_seconds":4.391e0,"banks":[{"index":0,"differing_ranges":[]}],"image":{"path":"msx_dump.rom","saved":true,"size":2097152,"crc32":"6C0D7D8B","sha1":")" +
                kSha1 + R"("},"exit":{"status":0,"meaning":"a complete dump was saved"}})");
}

TEST(RunReportRead, DecodesEscapesAndTakesNulls) {
  RunReport report;
  std::string compact;
  std::string error;
  const std::string image = R"({"path": "d\u00fcmp \"1\"\\\ud83d\ude00.rom", "size": 5, "crc32": "0000000A", "sha1": null})";
  ASSERT_TRUE(parse_run_report(report_with(image, R"({"status": 2, "meaning": "the image could not be saved at its name"})"),
                               report, error, &compact)) << error;
  EXPECT_EQ(report.image->path, "d\xC3\xBCmp \"1\"\\\xF0\x9F\x98\x80.rom");
  EXPECT_FALSE(report.image->sha1.has_value());
  EXPECT_EQ(report.exit.status, 2);
  // The compact copy keeps escapes as written: it is printed as JSON again.
  EXPECT_NE(compact.find(R"("d\u00fcmp \"1\"\\\ud83d\ude00.rom")"), std::string::npos);

  // Raw line and paragraph separators are valid JSON but not JavaScript: escaped in the copy.
  ASSERT_TRUE(parse_run_report(report_with("null", "{\"status\": 2, \"meaning\": \"a\xE2\x80\xA8" "b\xE2\x80\xA9\"}"), report, error, &compact)) << error;
  // The decoded value keeps the three raw bytes of each separator; the escapes appear in the copy
  // alone. The literal is broken before the b because a hex escape swallows all hex digits that
  // follow it, and b is one.
  EXPECT_EQ(report.exit.meaning, "a\xE2\x80\xA8" "b\xE2\x80\xA9");
  EXPECT_NE(compact.find(R"("meaning":"a\u2028b\u2029")"), std::string::npos) << compact;

  ASSERT_TRUE(parse_run_report(report_with("null", R"({"status": 2, "meaning": "no device was found"})"), report, error));
  EXPECT_FALSE(report.image.has_value());
  // A checksum of 00000000 is a value like any other and differs from null. The path is null here
  // although the checksum is present, so neither field implies the other.
  ASSERT_TRUE(parse_run_report(report_with(R"({"path": null, "size": 2097152, "crc32": "00000000", "sha1": null})"), report, error));
  ASSERT_TRUE(report.image.has_value());
  EXPECT_FALSE(report.image->path.has_value());
  // An image kept nowhere: no checksums.
  ASSERT_TRUE(parse_run_report(report_with(R"({"path": null, "saved": false, "size": 2097152, "crc32": null, "sha1": null})"), report, error)) << error;
  EXPECT_FALSE(report.image->path.has_value());
  // The same report object held checksum 0 from the parse before, so a null that failed to clear
  // the old value would show up here.
  EXPECT_FALSE(report.image->crc32.has_value());
}

// A report with every field set, the text fields holding what a label may hold.
RunReport full_report() {
  RunReport report;
  report.version = "0.1.0";
  report.os = "Linux 6.1.0 x86_64";
  // Takes milliseconds since the Unix epoch; the last check of the round-trip test pins the text
  // this number gives.
  report.start_time = utc_text(1765815605123);
  report.duration_seconds = 4.391;
  report.verify = true;
  // The quotes here and the tab in the device text below must be escaped by the writer, and the
  // two-byte character must come through unchanged.
  report.cwd = "/home/me/d\xC3\xBCmps \"1\"";
  report.device = Device{'E', "MSX\tDEV", "SIMDEV FW 1.02"};
  report.read = Read{4259840, 4.372, 1};
  for (std::uint32_t index = 0; index < 32; ++index) {
    Bank bank{index, 2, "verified", true, 0, 0, {}, {}};
    // One bank differs from the rest so that both forms are written: an empty list of ranges with
    // no stuck lines, and two ranges with stuck lines set.
    if (index == 5) {
      bank = Bank{index, 8, "unstable", false, 300, 7, {{10, 1}, {6311, 200}}, StuckLines{0x08, 0x80}};
    }
    report.banks.push_back(bank);
  }
  report.finding = Finding{"stopped", 12, "the cartridge stopped answering at bank 12"};
  report.image = Image{"/home/me/msx_dump.rom", true, 2097152, 0x6C0D7D8B, kSha1};
  report.exit = Exit{2, "the dump is incomplete: 1 of 32 banks failed"};
  return report;
}

// Compares whole reports after a trip through the text. A field that the writer leaves out or the
// reader ignores shows up only if its value differs from the default, so a field added to
// RunReport needs a non-default value in full_report() to be covered.
TEST(RunReport, WhatIsWrittenIsReadBackWhole) {
  RunReport sparse;  // no device: most fields null, no banks
  sparse.version = "0.1.0";
  sparse.start_time = utc_text(0);
  sparse.exit = Exit{1, "no device was found"};
  RunReport nowhere = full_report();  // an image kept nowhere has no checksums
  nowhere.image = Image{std::nullopt, false, 2097152, std::nullopt, std::nullopt};
  nowhere.finding = Finding{"few lines", std::nullopt, "few lines"};
  for (const RunReport& written : {full_report(), sparse, nowhere}) {
    // The text is attached to both checks below, so a failure shows which of the three reports
    // went wrong and how it was written.
    const std::string text = format_run_report(written);
    RunReport read;
    std::string error;
    ASSERT_TRUE(parse_run_report(text, read, error)) << error << "\n" << text;
    EXPECT_EQ(read, written) << text;
  }
  // The round trip would pass with any text for the time, so the format is pinned on its own:
  // milliseconds with three digits, in UTC.
  EXPECT_EQ(utc_text(1765815605123), "2025-12-15T16:20:05.123Z");
}

// The fields of docs/report.md's tables, by table: the first names the document's, the
// second each bank's.
std::vector<std::set<std::string>> documented_fields() {
  // The path comes from the build. If the file can't be opened, the loop ends at once and the
  // result is empty, which the test's check for two tables reports.
  std::ifstream file(MSXDUMP_REPORT_DOC);
  std::vector<std::set<std::string>> tables;
  std::string line;
  bool in_table = false;
  // Matches a row whose first cell is one name in backticks. A table's heading and its line of
  // dashes don't match, but they start with a bar and so don't end a table either.
  const std::regex row(R"(^\| `([a-z_0-9]+)` \|)");
  while (std::getline(file, line)) {
    std::smatch match;
    if (std::regex_search(line, match, row)) {
      // A table is counted from its first matching row, so a table that names no field in its
      // first column adds no set.
      if (!in_table) tables.emplace_back();
      in_table = true;
      tables.back().insert(match[1]);
    } else if (line.rfind("|", 0) != 0) {
      in_table = false;
    }
  }
  return tables;
}

// Every member name in a line of JSON at the given depth of braces.
std::set<std::string> names_at_depth(const std::string& json, int wanted) {
  // Walks the text once, following strings so that braces inside them don't count. Square brackets
  // raise the depth as well: a member of the document is at 1, a member of its image object at 2,
  // and a member of an object in its banks array at 3.
  std::set<std::string> names;
  int depth = 0;
  bool in_string = false;
  std::string current;
  for (std::size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (in_string) {
      if (c == '\\') {
        // Takes the character after a backslash as it stands, so that an escaped quote doesn't end
        // the string. The text must be valid JSON.
        current += json[++i];
      } else if (c == '"') {
        in_string = false;
        // A string is a member name if a colon follows it, and a value otherwise. Spaces are the
        // only white space skipped here.
        const std::size_t next = json.find_first_not_of(' ', i + 1);
        if (depth == wanted && next != std::string::npos && json[next] == ':') names.insert(current);
      } else {
        current += c;
      }
      continue;
    }
    if (c == '"') in_string = true, current.clear();
    if (c == '{' || c == '[') ++depth;
    if (c == '}' || c == ']') --depth;
  }
  return names;
}

TEST(RunReport, TheGuideNamesExactlyTheFieldsWritten) {
  const std::vector<std::set<std::string>> tables = documented_fields();
  ASSERT_EQ(tables.size(), 2u) << "docs/report.md: the tables of fields were not found";
  const std::string text = format_run_report(full_report());
  EXPECT_EQ(tables[0], names_at_depth(text, 1));
  // Relies on the writer putting a bank on a single line that begins with its index. The piece cut
  // out starts outside the bank's brace, so counting begins at 0 and the bank's own members lie at
  // depth 1. A comma left at the end does no harm.
  const std::size_t bank = text.find("{\"index\"");
  EXPECT_EQ(tables[1], names_at_depth(text.substr(bank, text.find('\n', bank) - bank), 1));
  // Each object's own members are named, in backticks, in its row.
  std::ifstream file(MSXDUMP_REPORT_DOC);
  // The extra parentheses around the first iterator keep this from being read as the declaration
  // of a function.
  const std::string guide((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // Depth 2 reaches the members of objects held directly by the document, such as image and exit.
  // Members of banks lie deeper and were compared above.
  for (const std::string& member : names_at_depth(text, 2)) {
    EXPECT_NE(guide.find("`" + member + "`"), std::string::npos) << member;
  }
}

TEST(RunReportRead, RefusesMalformedAndForeignDocuments) {
  const std::string good = report_with(kImage);
  // The first rows break the JSON itself, the later ones are valid JSON with wrong contents. Some
  // sit just past a limit: size 4294967296 is 2 to the 32nd, one more than 32 bits hold. The bytes
  // ED A0 80 would decode to 0xD800, the first surrogate, which UTF-8 doesn't allow.
  const struct {
    std::string text;
    const char* reason;  // a part of the error
  } cases[] = {
      {"", "not valid JSON"},
      {"   ", "not valid JSON"},
      {good.substr(0, good.size() - 3), "not valid JSON"},                  // cut off
      {good + "{}", "text after the document"},
      {"{\"tool\": \"msxdump\",}", "not valid JSON"},                       // trailing comma
      {"{\"tool\" \"msxdump\"}", "missing colon"},
      {"{'tool': 'msxdump'}", "missing member name"},
      {"{\"tool\": \"msx\ndump\"}", "control character"},
      {"{\"tool\": \"msx\\xdump\"}", "unknown escape"},
      {"{\"tool\": \"\\ud800\"}", "lone surrogate"},
      {"{\"tool\": \"\\udc00\"}", "lone surrogate"},
      {"{\"tool\": \"\\u12\"}", "not valid JSON"},
      {"{\"tool\": \"\xC3\"}", "not UTF-8"},                                // cut-off sequence
      {"{\"tool\": \"\xC0\xAF\"}", "not UTF-8"},                            // overlong
      {"{\"tool\": \"\xED\xA0\x80\"}", "not UTF-8"},                        // surrogate
      {"{\"tool\": \"\xFF\"}", "not UTF-8"},
      {"{\"n\": 01}", "not valid JSON"},
      {"{\"n\": 1.}", "malformed number"},
      {"{\"n\": -}", "malformed number"},
      {"{\"n\": tru}", "unknown word"},
      {"{\"n\": NaN}", "unexpected character"},
      {std::string(100, '[') + std::string(100, ']'), "nesting too deep"},
      {"{\"tool\": \"msxdump\", \"tool\": \"other\"}", "repeated member"},
      // A name that holds a line end is quoted escaped: the error stays one line.
      {"{\"a\\n\\u001b\": 1, \"a\\n\\u001b\": 2}", "repeated member \"a\\x0A\\x1B\""},
      {"[]", "not a JSON object"},
      {"{\"tool\": \"other\"}", "\"tool\""},
      {R"({"tool": "msxdump", "image": null})", "exit.status"},
      {report_with(kImage, R"({"status": "0", "meaning": "x"})"), "exit.status"},
      {report_with(kImage, R"({"status": 2.5, "meaning": "x"})"), "exit.status"},
      {report_with(kImage, R"({"status": 0})"), "exit.meaning"},
      {R"({"tool": "msxdump", "exit": {"status": 0, "meaning": "x"}})", "no \"image\""},
      {report_with("[]"), "neither an object nor null"},
      {report_with(R"({"path": 7, "size": 1, "crc32": "00000000", "sha1": null})"), "image.path"},
      {report_with(R"({"path": "", "size": 1, "crc32": "00000000", "sha1": null})"), "image.path"},
      {report_with(R"({"path": "a\u0000b", "size": 1, "crc32": "00000000", "sha1": null})"), "image.path"},
      {report_with(R"({"path": "a", "size": -1, "crc32": "00000000", "sha1": null})"), "image.size"},
      {report_with(R"({"path": "a", "size": 4294967296, "crc32": "00000000", "sha1": null})"), "image.size"},
      {report_with(R"({"path": "a", "size": 1, "crc32": "6c0d7d8b", "sha1": null})"), "image.crc32"},
      {report_with(R"({"path": "a", "size": 1, "crc32": "6C0D7D8", "sha1": null})"), "image.crc32"},
      {report_with(R"({"path": "a", "size": 1, "crc32": "00000000"})"), "image.sha1"},
      {report_with(R"({"path": "a", "size": 1, "crc32": "00000000", "sha1": ")" + std::string(40, 'A') + "\"}"), "image.sha1"},
      {report_with(R"({"path": "a", "size": 1, "crc32": "00000000", "sha1": "abc"})"), "image.sha1"},
      // A field of a later version may be missing, but never of another type.
      {report_with(R"({"path": "a", "saved": 1, "size": 1, "crc32": "00000000", "sha1": null})"), "image.saved"},
      {"{\"tool\": \"msxdump\", \"verify\": \"yes\", \"image\": null, \"exit\": {\"status\": 0, \"meaning\": \"\"}}", "verify"},
      {"{\"tool\": \"msxdump\", \"banks\": [{\"reads\": -1}], \"image\": null, \"exit\": {\"status\": 0, \"meaning\": \"\"}}", "banks[].reads"},
      {"{\"tool\": \"msxdump\", \"banks\": [{\"stuck_lines\": [{\"line\": \"D8\", \"level\": 0}]}], \"image\": null, \"exit\": {\"status\": 0, \"meaning\": \"\"}}", "stuck_lines"},
      {"{\"tool\": \"msxdump\", \"device\": {\"drive\": \"EF\"}, \"image\": null, \"exit\": {\"status\": 0, \"meaning\": \"\"}}", "device"},
  };
  for (const auto& c : cases) {
    RunReport report;
  std::string compact;
    std::string error;
    EXPECT_FALSE(parse_run_report(c.text, report, error)) << c.text;
    // The reason is looked for as a part of the message, so the wording around it may change
    // without touching the table.
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << " -> " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << c.text << " -> " << error;
  }
}

TEST(RunReportRead, ImagePathIsTakenFromTheReportsFolder) {
  const struct {
    const char* report;
    const char* image;
    const char* expected;
  } cases[] = {
      {"report.json", "msx_dump.rom", "msx_dump.rom"},
      {"runs/a/report.json", "msx_dump.rom", "runs/a/msx_dump.rom"},
      {"runs/report.json", "sub/x.rom", "runs/sub/x.rom"},
      {"C:\\runs\\report.json", "msx_dump.rom", "C:\\runs\\msx_dump.rom"},
      {"runs/report.json", "/home/u/kept.rom", "/home/u/kept.rom"},
      {"runs/report.json", "D:\\kept\\msx_dump.rom", "D:\\kept\\msx_dump.rom"},
      {"runs/report.json", "\\\\server\\share\\x.rom", "\\\\server\\share\\x.rom"},
  };
  // Works on the text of both paths and takes either slash as a separator on all platforms. The
  // report's folder, with its own separator, goes before a relative name: runs/ and sub/x.rom give
  // runs/sub/x.rom. A name starting with a slash, a drive letter or two backslashes is returned
  // unchanged.
  for (const auto& c : cases) EXPECT_EQ(image_path_beside(c.report, c.image), c.expected) << c.report << " " << c.image;
}

}  // namespace
}  // namespace msxdump::report::test
