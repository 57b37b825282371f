// The reader of msxdump's run report: the fields taken, the compact copy, and the
// malformed and foreign documents it refuses.
#include <gtest/gtest.h>

#include "info/run_report_file.h"

namespace msxdump::info::test {
namespace {

// Feeds parse_run_report whole documents held in strings and checks both of its results: the
// decoded fields, and the compact copy that is meant to be printed again as JSON. report_with
// supplies a valid frame around an image and an exit value, so that a test varies just the part it
// is about. Refusals are checked through the error text, which has to name the fault or the field.
// The last test covers image_path_beside, which turns the image path in a report into one that can
// be opened from where the report lies.
const std::string kSha1 = "5b7e6a3f0c8d9e2a1b4c6d8e0f1a2b3c4d5e6f70";

// Both arguments are pasted in as raw JSON, so a caller can pass null, a wrong type or a broken
// object, and must bring its own quotes. The line breaks, the spaces and the number written as
// 4.391e0 give the compact copy something to strip and something to preserve.
std::string report_with(const std::string& image, const std::string& exit = R"({"status": 0, "meaning": "a complete dump was saved"})") {
  return "{\n  \"tool\": \"msxdump\",\n  \"version\": \"0.1.0\",\n  \"duration_seconds\": 4.391e0,\n"
         "  \"banks\": [{\"index\":0,\"differing_ranges\":[]}],\n  \"image\": " + image +
         ",\n  \"exit\": " + exit + "\n}\n";
}

// Built from kSha1 when the program starts, so it has to stay below it: strings in one source file
// are initialised in the order they are defined.
const std::string kImage = R"({"path": "msx_dump.rom", "saved": true, "size": 2097152, "crc32": "6C0D7D8B", "sha1": ")" + kSha1 + "\"}";

TEST(RunReportFile, ReadsTheImageAndExit) {
  RunReportFile report;
  std::string error;
  ASSERT_TRUE(parse_run_report(report_with(kImage), report, error)) << error;
  EXPECT_TRUE(report.has_image);
  EXPECT_EQ(report.image_path, "msx_dump.rom");
  EXPECT_EQ(report.image_size, 2097152u);
  // The checksum is text in the report, eight hex digits, and a number once read.
  EXPECT_EQ(report.image_crc32, 0x6C0D7D8Bu);
  EXPECT_EQ(report.image_sha1, kSha1);
  EXPECT_EQ(report.exit_status, 0);
  EXPECT_EQ(report.exit_meaning, "a complete dump was saved");
  // Only the space between tokens goes. Member order, the spelling 4.391e0 and the spaces inside
  // strings stay as they were.
  EXPECT_EQ(report.compact,
            R"({"tool":"msxdump","version":"0.1.0","duration_seconds":4.391e0,"banks":[{"index":0,"differing_ranges":[]}],"image":{"path":"msx_dump.rom","saved":true,"size":2097152,"crc32":"6C0D7D8B","sha1":")" +
                kSha1 + R"("},"exit":{"status":0,"meaning":"a complete dump was saved"}})");
}

TEST(RunReportFile, DecodesEscapesAndTakesNulls) {
  RunReportFile report;
  std::string error;
  const std::string image = R"({"path": "d\u00fcmp \"1\"\\\ud83d\ude00.rom", "size": 5, "crc32": "0000000A", "sha1": null})";
  ASSERT_TRUE(parse_run_report(report_with(image, R"({"status": 2, "meaning": "the image could not be saved at its name"})"),
                               report, error)) << error;
  EXPECT_EQ(report.image_path, "d\xC3\xBCmp \"1\"\\\xF0\x9F\x98\x80.rom");
  // A null checksum is read as no value, not as an empty string.
  EXPECT_FALSE(report.image_sha1.has_value());
  EXPECT_EQ(report.exit_status, 2);
  // The compact copy keeps escapes as written: it is printed as JSON again.
  EXPECT_NE(report.compact.find(R"("d\u00fcmp \"1\"\\\ud83d\ude00.rom")"), std::string::npos);

  // Raw line and paragraph separators are valid JSON but not JavaScript: escaped in the copy.
  ASSERT_TRUE(parse_run_report(report_with("null", "{\"status\": 2, \"meaning\": \"a\xE2\x80\xA8" "b\xE2\x80\xA9\"}"), report, error)) << error;
  // The decoded field keeps the separators as raw UTF-8; only the compact copy below has them
  // escaped.
  EXPECT_EQ(report.exit_meaning, "a\xE2\x80\xA8" "b\xE2\x80\xA9");
  EXPECT_NE(report.compact.find(R"("meaning":"a\u2028b\u2029")"), std::string::npos) << report.compact;

  // The same report object is used again after a parse that filled in an image path, so the checks
  // below also show that nothing of it remains.
  ASSERT_TRUE(parse_run_report(report_with("null", R"({"status": 2, "meaning": "no device was found"})"), report, error));
  EXPECT_FALSE(report.has_image);
  EXPECT_FALSE(report.image_path.has_value());
  // An image without a path is still an image: has_image tells it apart from a null image, where
  // the path is missing too.
  ASSERT_TRUE(parse_run_report(report_with(R"({"path": null, "size": 2097152, "crc32": "00000000", "sha1": null})"), report, error));
  EXPECT_TRUE(report.has_image);
  EXPECT_FALSE(report.image_path.has_value());
  // An image kept nowhere: no checksums.
  ASSERT_TRUE(parse_run_report(report_with(R"({"path": null, "saved": false, "size": 2097152, "crc32": null, "sha1": null})"), report, error)) << error;
  EXPECT_FALSE(report.image_path.has_value());
}

TEST(RunReportFile, RefusesMalformedAndForeignDocuments) {
  // Ends in a closing brace between two line breaks, so the row that drops three characters loses
  // just the outer brace and leaves the exit object whole.
  const std::string good = report_with(kImage);
  // The syntax rows come first, then the rows for content. A document with a foreign tool and no
  // exit is refused for its tool, and one with neither a status nor a usable image for its exit,
  // which fixes the order of the checks. The size 4294967296 is 2^32, one more than 32 bits hold.
  // A CRC-32 takes eight upper-case digits and a SHA-1 forty lower-case ones; a SHA-1 may be null
  // but not left out.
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
  };
  for (const auto& c : cases) {
    RunReportFile report;
    std::string error;
    EXPECT_FALSE(parse_run_report(c.text, report, error)) << c.text;
    // Looks for a part of the message, so each row pins the cause of the refusal and not merely
    // that there was one.
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << " -> " << error;
  }
}

TEST(RunReportFile, ImagePathIsTakenFromTheReportsFolder) {
  // A relative image path replaces the report's file name and keeps its folder: runs/a/report.json
  // with msx_dump.rom gives runs/a/msx_dump.rom. A report without a folder leaves the path as it
  // is. Paths that start with a slash, a drive letter or two backslashes are absolute and come
  // back unchanged. The rows mix both kinds of separator and must hold on whichever system the
  // test runs.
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
  for (const auto& c : cases) EXPECT_EQ(image_path_beside(c.report, c.image), c.expected) << c.report << " " << c.image;
}

}  // namespace
}  // namespace msxdump::info::test
