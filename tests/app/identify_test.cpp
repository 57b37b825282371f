// --identify: the verdict read from msxdump-info's --json document, and its lines.
#include <gtest/gtest.h>

#include <string>

#include "app/identify_image.h"

namespace {

// A document as msxdump-info --json prints it for one image, cut to the members read.
std::string document(const std::string& databases, const std::string& matches, const std::string& verdict,
                     const std::string& guess = "null") {
  // The pieces are pasted in as raw JSON. databases and matches are the insides of arrays, so an
  // empty string gives an empty list; verdict and guess are whole values, so "null" gives a JSON
  // null.
  return "{\"image\":{\"path\":\"msx_dump.rom\",\"size\":2097152},\"databases\":[" + databases +
         "],\"matches\":[" + matches + "],\"verdict\":" + verdict + ",\"mapper_guess\":" + guess + "}\n";
}

// The labels tie the document together: a match's database and the verdict's "from" must repeat
// them exactly.
const std::string kOpenMsx = R"({"kind":"openmsx","label":"openMSX","path":"/x/softwaredb.xml","dumps":6275})";
const std::string kDat = R"({"kind":"dat","label":"DAT Mine","path":"mine.dat","dumps":1})";

std::string match(const std::string& database, const std::string& title, const std::string& grade,
                  const std::string& romtype, int offset = 0) {
  // Nothing is escaped here, so a title must already be valid inside a JSON string. The size is
  // fixed at 131072 bytes, which the expected lines show as 128 KiB; an offset of 65536 appears
  // there as 0x010000.
  return R"({"size":131072,"offsets":[)" + std::to_string(offset) + R"(],"database":")" + database +
         R"(","title":")" + title + R"(","romtype":")" + romtype + R"(","grade":")" + grade + R"("})";
}

TEST(Identify, VerdictsAndTheirLines) {
  struct Case {
    const char* what;
    std::string json;
    ImageVerdict::Outcome outcome;
    std::string lines;
  };
  const Case cases[] = {
      {"the best match of the verdict's grade and database, with the mapper openMSX uses",
       document(kOpenMsx + "," + kDat,
                match("DAT Mine", "Other", "modified", "") + "," + match("openMSX", "Game", "good", "ASCII8", 65536),
                R"({"grade":"good","reason":"no remark","from":["openMSX"],"mappers_agree":true,"openmsx_uses":""})"),
       ImageVerdict::Outcome::known,
       "Identified: Game\n  good, from openMSX (no remark)\n  128 KiB at 0x010000 of the image, mapper ASCII8\n"},
      {"a DAT names no mapper: the guess stands in, called a guess",
       document(kDat, match("DAT Mine", "Game", "good", ""),
                R"({"grade":"good","reason":"","from":["DAT Mine"],"mappers_agree":true,"openmsx_uses":""})",
                R"({"plain":false,"openmsx":"KonamiSCC","mame":"KonamiSCC","writes":{}})"),
       ImageVerdict::Outcome::known,
       "Identified: Game\n  good, from DAT Mine\n  128 KiB at 0x000000 of the image, mapper KonamiSCC (a guess)\n"},
      {"no database lists it",
       document(kOpenMsx + "," + kDat, "", R"({"grade":null})"),
       ImageVerdict::Outcome::unknown, "Identified: not in any database (2 databases looked in); mapper none given\n"},
      {"no database at all", document("", "", "null"), ImageVerdict::Outcome::no_database,
       "Identified: no database to look the image up in (see msxdump-info --help: --db, --mame, --dat)\n"},
      {"a title that would clear the screen is shown escaped",
       document(kDat, match("DAT Mine", "A\\u001b[2JB", "bad", ""),
                R"({"grade":"bad","reason":"bad dump flag","from":["DAT Mine"],"openmsx_uses":""})"),
       ImageVerdict::Outcome::known,
       "Identified: A\\x1B[2JB\n  bad, from DAT Mine (bad dump flag)\n  128 KiB at 0x000000 of the image, mapper none given\n"},
      {"a verdict with no match behind it", document(kDat, "", R"({"grade":"good","from":["DAT Mine"]})"),
       ImageVerdict::Outcome::failed, ""},
      {"no document", "msxdump-info: unknown option --json\n", ImageVerdict::Outcome::failed, ""},
      {"a cut-off document", document(kDat, "", "null").substr(0, 40), ImageVerdict::Outcome::failed, ""},
  };
  for (const Case& c : cases) {
    const ImageVerdict verdict = read_image_verdict(c.json);
    EXPECT_EQ(verdict.outcome, c.outcome) << c.what;
    EXPECT_EQ(image_verdict_text(verdict), c.lines) << c.what;
    // A problem is given exactly when the outcome is failed. Finding no entry, or having no
    // database to look in, is an answer and leaves it empty.
    EXPECT_EQ(verdict.problem.empty(), c.outcome != ImageVerdict::Outcome::failed) << c.what;
  }
}

// The image name starts with a dash on purpose: the suggested command must put "--" before it, so
// that the name is not taken for an option.
TEST(Identify, AFailureSaysWhatToRunInstead) {
  ImageVerdict verdict;
  verdict.problem = "/usr/bin/msxdump-info is not there";
  EXPECT_EQ(identification_problem(verdict, "-dash.rom"),
            "msxdump: the image could not be identified: /usr/bin/msxdump-info is not there; "
            "run: msxdump-info -- -dash.rom\n");
}

}  // namespace
