// The one escaper of outside text: what a terminal would obey is escaped, letters of any
// script are kept, and a name never breaks its line.
#include <gtest/gtest.h>

#include <string>

#include "host/shown_text.h"

namespace {

TEST(ShownText, EscapesEveryControlAndKeepsLetters) {
  const struct {
    std::string input;
    std::string field;   // ShownLines::escaped, the default
    std::string report;  // ShownLines::kept
  } cases[] = {
      {"MSXDEV", "MSXDEV", "MSXDEV"},
      {"A \"quoted\" \\label/", "A \"quoted\" \\label/", "A \"quoted\" \\label/"},
      {"plain\nlines\n", "plain\\x0Alines\\x0A", "plain\nlines\n"},
      {"Jos\xC3\xA9 \xE3\x82\xB2", "Jos\xC3\xA9 \xE3\x82\xB2", "Jos\xC3\xA9 \xE3\x82\xB2"},
      {"\x1b]0;title\x07", "\\x1B]0;title\\x07", "\\x1B]0;title\\x07"},
      {"a\x1b[2J\r\n\tb\x7f", "a\\x1B[2J\\x0D\\x0A\\x09b\\x7F", "a\\x1B[2J\\x0D\n\\x09b\\x7F"},
      // C1 controls, written as UTF-8 or as a lone byte of an 8-bit code page.
      {"csi \xC2\x9B nel \xC2\x85 nbsp \xC2\xA0", "csi \\u009B nel \\u0085 nbsp \xC2\xA0",
       "csi \\u009B nel \\u0085 nbsp \xC2\xA0"},
      {"latin1 \xE9 \x9B[2J!", "latin1 \\xE9 \\x9B[2J!", "latin1 \\xE9 \\x9B[2J!"},
      // A sequence cut off is no letter.
      {"cut \xE2\x80", "cut \\xE2\\x80", "cut \\xE2\\x80"},
      {std::string("nul\0x", 5), "nul\\x00x", "nul\\x00x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shown_text(c.input), c.field) << c.input;
    EXPECT_EQ(shown_text(c.input, ShownBytes::as_they_are, ShownLines::kept), c.report) << c.input;
    // Escaping is done once: what comes out is shown as it is.
    EXPECT_EQ(shown_text(c.field), c.field) << c.input;
  }
}

TEST(ShownText, AsciiFormReadsBackWithoutDoubt) {
  EXPECT_EQ(shown_text("A \"q\" \\ \xC3\xA9\x1b", ShownBytes::ascii), "A \\x22q\\x22 \\x5C \\xC3\\xA9\\x1B");
  EXPECT_EQ(shown_text("\xC2\x9B\xE9", ShownBytes::ascii), "\\xC2\\x9B\\xE9");
}

}  // namespace
