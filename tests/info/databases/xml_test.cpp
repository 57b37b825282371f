// Cut-off and malformed XML documents: each parser the build picks must end the parse
// with a one-line reason, never loop and never call a partial document whole.
#include <gtest/gtest.h>

#include "fixtures.h"
#include "info/databases/database.h"
#include "info/run.h"
#include "info/xml.h"
#include "test_drive.h"

namespace msxdump::info::test {
namespace {

class CountingHandler : public XmlHandler {
 public:
  void start_element(std::string_view, const std::vector<XmlAttribute>&) override { ++events; }
  void end_element(std::string_view) override { ++events; }
  void text(std::string_view) override { ++events; }
  long events = 0;
};

const std::string kEntry =
    "<software><title>Game</title><dump><rom><hash>0123456789abcdef0123456789abcdef01234567"
    "</hash></rom></dump></software>";

const struct {
  const char* name;
  std::string document;
} kBrokenDocuments[] = {
    {"cut-in-text", "<softwaredb><software><title>cut"},
    {"cut-in-text-after-an-entry", "<softwaredb>" + kEntry + "<software><title>cut"},
    {"cut-in-a-tag", "<softwaredb>" + kEntry + "<software><tit"},
    {"cut-in-an-end-tag", "<softwaredb>" + kEntry + "</softw"},
    {"cut-in-an-attribute", "<softwaredb>" + kEntry + "<software><dump><rom type=\"Kona"},
    {"cut-in-an-entity", "<softwaredb>" + kEntry + "<software><title>A &am"},
    {"cut-in-a-comment", "<softwaredb>" + kEntry + "<!-- a comm"},
    {"cut-in-the-doctype", "<?xml version=\"1.0\"?>\n<!DOCTYPE softwaredb SYSTEM \"softwaredb1.d"},
    {"cut-between-elements", "<softwaredb>\n" + kEntry + "\n"},
    {"mismatched-end-tag", "<softwaredb>" + kEntry + "<software></title></softwaredb>"},
    {"empty-file", ""},
    {"only-a-bom", "\xEF\xBB\xBF"},
    {"a-bom-and-a-line-break", "\xEF\xBB\xBF\r\n"},
    {"only-the-declaration", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"},
};

TEST(XmlParse, CutAndMalformedDocumentsFailWithOneLine) {
  for (const auto& c : kBrokenDocuments) {
    CountingHandler handler;
    std::string error;
    EXPECT_FALSE(xml_parse(c.document, handler, error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
    EXPECT_EQ(error.find('\n'), std::string::npos) << c.name << ": " << error;
  }
  // The same reader still reads a whole document after all that.
  CountingHandler handler;
  std::string error;
  EXPECT_TRUE(xml_parse("\xEF\xBB\xBF<softwaredb>" + kEntry + "</softwaredb>", handler, error)) << error;
  EXPECT_GT(handler.events, 0);
}

// A document nested far past any database is refused with that reason, early, by each
// back end: 2 million open elements, 14 MB, as a hostile softwaredb.xml would hold.
TEST(XmlParse, DeepNestingIsRefused) {
  const auto nested = [](long depth) {
    std::string xml;
    xml.reserve(static_cast<std::size_t>(depth) * 7);
    for (long i = 0; i < depth; ++i) xml += "<a>";
    for (long i = 0; i < depth; ++i) xml += "</a>";
    return xml;
  };
  for (const long depth : {2'000'000L, kMaxXmlDepth + 1}) {
    CountingHandler handler;
    std::string error;
    EXPECT_FALSE(xml_parse(nested(depth), handler, error)) << depth;
    EXPECT_EQ(error.rfind(xml_depth_message(), 0), 0u) << depth << ": " << error;
    EXPECT_LE(handler.events, kMaxXmlDepth + 1) << depth;
  }
  // At the limit it is read.
  CountingHandler handler;
  std::string error;
  EXPECT_TRUE(xml_parse(nested(kMaxXmlDepth), handler, error)) << error;
}

// No document that declares an entity is read, by either back end, however it is
// written; documents that only name a DTD or declare elements, as the real databases
// do, and the word in a comment or in text, are read as before.
TEST(XmlParse, EntityDeclarationsAreRefusedWithTheirLine) {
  const std::string uses = [] {
    std::string text;
    for (int i = 0; i < 1000; ++i) text += "&e;";
    return text;
  }();
  const std::string utf16 = [&] {
    const std::string ascii = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<!DOCTYPE d [\n<!ENTITY e \"" +
                              std::string(1000, 'x') + "\">\n]>\n<d>" + uses + "</d>";
    std::string text = "\xFF\xFE";
    for (const char c : ascii) text += std::string{c, '\0'};
    return text;
  }();
  const struct {
    const char* name;
    std::string document;
    std::size_t line;
  } refused[] = {
      {"internal", "<?xml version=\"1.0\"?>\n<!DOCTYPE d [\n<!ENTITY e \"" + std::string(1000, 'x') +
                       "\">\n]>\n<d>" + uses + "</d>",
       3},
      {"nested", "<!DOCTYPE d [<!ENTITY a \"xxxxxxxx\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]><d>&b;&b;</d>", 1},
      {"parameter", "<!DOCTYPE d [\n<!ENTITY % p \"<!ENTITY e 'x'>\">\n%p;\n]><d>&e;</d>", 2},
      {"after a comment and quotes", "<!-- <d> -->\n<!DOCTYPE d SYSTEM \"a]>b\" [\n<!-- ]> -->\n"
                                     "<!ATTLIST d v CDATA \"]>\">\n<!ENTITY e \"x\">]><d>&e;</d>",
       5},
      {"external", "<!DOCTYPE d [<!ENTITY e SYSTEM \"/etc/passwd\">]><d>&e;</d>", 1},
      {"utf-16", utf16, 3},
  };
  for (const auto& c : refused) {
    CountingHandler handler;
    std::string error;
    EXPECT_FALSE(xml_parse(c.document, handler, error)) << c.name;
    EXPECT_EQ(error, xml_entities_message(c.line)) << c.name;
    EXPECT_LE(handler.events, 2) << c.name;  // nothing past the prolog was delivered
  }
  // Declarations of elements alone are no entities; the reader then reads the document
  // (Wine's XmlLite reads no internal subset at all, so that one is held to the scan).
  const struct {
    std::string document;
    bool internal_subset;
  } read[] = {
      {"<?xml version=\"1.0\"?>\n<!DOCTYPE softwaredb SYSTEM \"softwaredb1.dtd\">\n<softwaredb>" + kEntry +
           "</softwaredb>",
       false},
      {"<!DOCTYPE d [<!ELEMENT d (#PCDATA)><!ATTLIST d v CDATA \"1\"><!-- <!ENTITY no \"x\"> -->]><d v=\"2\"/>", true},
      {"<d><![CDATA[<!DOCTYPE d [<!ENTITY e \"x\">]>]]>&amp;&#x41;<!-- <!ENTITY --></d>", false},
  };
  for (const auto& c : read) {
    EXPECT_EQ(xml_entity_declaration_line(c.document), 0u) << c.document;
    if (c.internal_subset) continue;
    CountingHandler handler;
    std::string error;
    EXPECT_TRUE(xml_parse(c.document, handler, error)) << c.document << ": " << error;
    EXPECT_GT(handler.events, 0) << c.document;
  }
}

// Through the program: a broken database found by looking is skipped with one line and
// the other databases are still read; named with --db, the run fails.
TEST(XmlParse, CutDatabasesAreSkippedOrRefused) {
  const auto folder = msxdump::test::make_temp_folder("info-xml");
  const std::string image = (folder / "dump.rom").string();
  const std::string database = (folder / "softwaredb.xml").string();
  const std::string good = (folder / "good.xml").string();
  write_file(image, random_bytes(64 * KiB, 43));
  write_file(good, database_xml(software_xml("Game", "Maker", "1986", "<dump><rom><hash>" +
                                                                        std::string(40, 'a') + "</hash></rom></dump>")));
  const std::string says = "Software database " + database + " is not readable XML";
  for (const auto& c : kBrokenDocuments) {
    write_file(database, c.document);
    SoftwareDatabase loaded;
    std::string error;
    EXPECT_EQ(load_software_database(database, loaded, error), DatabaseLoad::broken) << c.name;
    EXPECT_EQ(error.rfind(says, 0), 0u) << c.name << ": " << error;

    Options found;
    found.images = {image};
    const auto skipped = run_info(found, {database, good});
    EXPECT_EQ(skipped.status, kExitReport) << c.name;
    EXPECT_EQ(skipped.errors.rfind("msxdump-info: skipped: " + says, 0), 0u) << c.name << ": " << skipped.errors;
    EXPECT_EQ(skipped.errors.find('\n'), skipped.errors.size() - 1) << c.name << ": " << skipped.errors;
    EXPECT_NE(skipped.output.find(good + " (1 known dump)"), std::string::npos) << c.name << ": " << skipped.output;

    Options named;
    std::string usage;
    ASSERT_TRUE(parse_arguments({"--db", database, image}, named, usage)) << usage;
    const auto refused = run_info(named, {});
    EXPECT_EQ(refused.status, kExitFailure) << c.name;
    EXPECT_TRUE(refused.output.empty()) << c.name << ": " << refused.output;
    EXPECT_NE(refused.errors.find(says), std::string::npos) << c.name << ": " << refused.errors;
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace msxdump::info::test
