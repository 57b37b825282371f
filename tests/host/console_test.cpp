// Console output with standard output redirected to a file: the file receives exactly
// the formatted bytes, the coloured forms add nothing, and every form returns the
// length written. Runs on both builds, where Windows formats with its own wvsprintfA.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "host/console.h"
#include "stdout_capture.h"

namespace {

using Printer = std::int32_t (*)(const char*, ...);

// Pairs a function under test with the name that failure messages show. The functions share one
// variadic signature, so a plain function pointer holds them and the same format rows can run
// through each.
struct PrinterCase {
  const char* name;
  Printer print;
};

const PrinterCase kPrinters[] = {
    {"con_print", con_print},
    {"con_print_red", con_print_red},
    {"con_print_green", con_print_green},
};

// The lengths sit around the 1023-character limit: k1022 plus "7" makes exactly 1023 and is kept
// whole, k1024 loses one character, and "x" before k5000 leaves room for 1022 of its 5000. These
// strings must stay above kFormats, which builds expected texts from them while it is initialised;
// within one source file that happens in order of definition.
const std::string k1022(1022, 'a');
const std::string k1023(1023, 'b');
const std::string k1024(1024, 'c');
const std::string k5000(5000, 'd');

// One format with its arguments and the text it must produce. Variadic arguments of differing
// types cannot be stored in a table, so each row wraps its call in a lambda and receives the
// printer as a parameter. The lambdas must capture nothing, or they would not convert to the
// function pointer.
struct FormatCase {
  const char* name;
  std::int32_t (*call)(Printer);
  // Also supplies the expected return value through its size, so a row needs no separate count.
  std::string expected;
};

// Only conversions whose output the Win32 formatter documents, so that the table holds
// on Windows as well.
const FormatCase kFormats[] = {
    {"decimal and line feed", [](Printer p) { return p("%d\n", 42); }, "\x34\x32\x0A"},
    {"empty format", [](Printer p) { return p(""); }, ""},
    {"text only, line feeds kept bare", [](Printer p) { return p("a\nb\r\n"); }, "a\nb\r\n"},
    {"negative %i", [](Printer p) { return p("%i", -7); }, "-7"},
    {"%u of all ones", [](Printer p) { return p("%u", 0xFFFFFFFFu); }, "4294967295"},
    {"%x and %X", [](Printer p) { return p("%x %X", 0xbeefu, 0xbeefu); }, "beef BEEF"},
    {"# prefix", [](Printer p) { return p("%#x %#X", 0x1fu, 0x1fu); }, "0x1f 0X1F"},
    {"zero pad after the sign", [](Printer p) { return p("%05d", -42); }, "-0042"},
    {"left justify", [](Printer p) { return p("%-5d|", 42); }, "42   |"},
    {"left justify beats zero", [](Printer p) { return p("%-05d|", 42); }, "42   |"},
    {"right justify", [](Printer p) { return p("%5d|", -42); }, "  -42|"},
    {"precision pads digits", [](Printer p) { return p("%.3d %.5x", 7, 0xabu); }, "007 000ab"},
    {"precision 0 still prints 0", [](Printer p) { return p("%.0d|%.d", 0, 0); }, "0|0"},
    {"width never cuts", [](Printer p) { return p("%2d", 12345); }, "12345"},
    {"string", [](Printer p) { return p("<%s>", "abc"); }, "<abc>"},
    {"string width", [](Printer p) { return p("%5s|%-5s|", "ab", "ab"); }, "   ab|ab   |"},
    {"string precision cuts", [](Printer p) { return p("%.2s|%4.1s|", "abc", "xyz"); }, "ab|   x|"},
    {"zero flag pads strings with spaces", [](Printer p) { return p("%05s", "ab"); }, "   ab"},
    {"null string", [](Printer p) { return p("%s", static_cast<const char*>(nullptr)); }, "(null)"},
    {"character", [](Printer p) { return p("%c%3c|%-3c|", 'A', 'B', 'C'); }, "A  B|C  |"},
    {"h prefix", [](Printer p) { return p("%hd %hu %hs", -5, 65535, "h"); }, "-5 65535 h"},
    {"l prefix", [](Printer p) { return p("%ld %lu %lx", -5L, 4000000000UL, 0xdeadbeefUL); },
     "-5 4000000000 deadbeef"},
    {"I64 prefix", [](Printer p) { return p("%I64d", -5000000000LL); }, "-5000000000"},
    {"percent sign", [](Printer p) { return p("100%%"); }, "100%"},
    {"unknown type is copied, takes no argument", [](Printer p) { return p("%y|%d", 5); }, "y|5"},
    {"no * width", [](Printer p) { return p("%*d|", 5, 42); }, "*d|"},
    {"no floating point", [](Printer p) { return p("%f|", 1.5); }, "f|"},
    {"several conversions", [](Printer p) { return p("%s=%d (%#x)%c", "bank", 31, 31u, '!'); },
     "bank=31 (0x1f)!"},
    {"1022 characters and one more",
     [](Printer p) { return p("%s%d", k1022.c_str(), 7); }, k1022 + "7"},
    {"1023 characters from a string", [](Printer p) { return p("%s", k1023.c_str()); }, k1023},
    {"1023 characters as the format", [](Printer p) { return p(k1023.c_str()); }, k1023},
    {"1024 characters are cut to 1023", [](Printer p) { return p("%s", k1024.c_str()); },
     k1024.substr(0, 1023)},
    {"1024 characters of format are cut", [](Printer p) { return p(k1024.c_str()); },
     k1024.substr(0, 1023)},
    {"5000 characters are cut to 1023", [](Printer p) { return p("x%s", k5000.c_str()); },
     "x" + k5000.substr(0, 1022)},
};

TEST(ConsoleRedirected, FileReceivesExactlyTheFormattedBytes) {
  for (const PrinterCase& printer : kPrinters) {
    for (const FormatCase& format : kFormats) {
      // No row expects -1, so a call that never stored its result fails the comparison below, even
      // for the empty format, which expects 0.
      std::int32_t result = -1;
      const std::string written =
          msxdump::test::capture_stdout([&] { result = format.call(printer.print); });
      EXPECT_EQ(written, format.expected) << printer.name << ": " << format.name;
      // The return value counts the characters kept, not those asked for: the 1024-character rows
      // expect 1023.
      EXPECT_EQ(result, static_cast<std::int32_t>(format.expected.size()))
          << printer.name << ": " << format.name;
    }
  }
}

// The text goes straight to the handle: text still held in the C library's buffer for
// standard output reaches the handle only after it.
TEST(ConsoleRedirected, BypassesTheStandardStream) {
  const std::string written = msxdump::test::capture_stdout([] {
    // Without a line feed or a flush, these four bytes stay in the buffer while standard output is
    // a file.
    std::printf("held");
    EXPECT_EQ(con_print("direct"), 6);
  });
  // Only the first six bytes are compared, so the test does not depend on when "held" is flushed.
  // Had con_print gone through the same buffer, the text would begin with "helddi".
  EXPECT_EQ(written.substr(0, 6), "direct");
}

TEST(ConsoleRedirected, NullFormatWritesNothing) {
  // Starting at -1 separates a returned 0 from a result that was never assigned.
  std::int32_t result = -1;
  const std::string written = msxdump::test::capture_stdout([&] { result = con_print(nullptr); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(written, "");
}

}  // namespace
