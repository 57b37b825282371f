// The POSIX formatter where the Win32 one leaves a choice or where the two builds'
// integer sizes differ, and its hard output limit.
#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>

#include "format_call.h"
#include "platform/api.h"

namespace {

using msxdump::test::Formatted;
using msxdump::test::format;

// The tests run wvsprintfA through tables of calls and compare both the text and the returned
// count. Rows that check the text use format, which supplies its own buffer and returns a copy of
// the text. The limit test uses format_into instead, because it has to inspect the bytes after the
// output in a larger buffer.
struct Case {
  const char* name;
  // Variadic arguments cannot be stored in a table, so each row holds a lambda that makes the
  // whole call. The lambdas capture nothing and so convert to a plain function pointer.
  Formatted (*call)();
  // Its length is also the count that the formatter must return.
  std::string expected;
};

// A pointer prints with two digits per byte and no prefix. "ABCD" takes 4 of them, which leaves 12
// zeros with 8-byte pointers and 4 with 4-byte ones. The table below uses this string while it is
// initialised, so it has to be defined first.
const std::string kPointerZeros(2 * sizeof(void*) - 4, '0');

// Some rows worked through: "%6.3d" turns -7 into the digits 007, adds the sign and pads the 4
// characters with 2 spaces. "%hd" cuts 0x12345 to 0x2345, which is 9029. In the wide rows 0xE9
// fits in one byte and is kept, while 0x263A does not and becomes '?'. A specification the
// formatter does not know loses its '%' and the rest is copied as text, so "%*d" gives "*d" and
// the argument 9 goes to the next %d.
const Case kCases[] = {
    {"width counts the 0x prefix", [] { return format("%#08x|%-#8x|%#6x|", 0x1fu, 0x1fu, 0x1fu); },
     "0x00001f|0x1f    |  0x1f|"},
    {"# on zero", [] { return format("%#x", 0u); }, "0x0"},
    {"# only on hex", [] { return format("%#d %#u %#s", 5, 5u, "s"); }, "5 5 s"},
    {"precision counts digits, not the sign", [] { return format("%.3d|%6.3d|", -7, -7); },
     "-007|  -007|"},
    {"zero pad fills the width past the precision", [] { return format("%08.3d|", -7); },
     "-0000007|"},
    {"extremes", [] { return format("%d %u %x", INT_MIN, UINT_MAX, UINT_MAX); },
     "-2147483648 4294967295 ffffffff"},
    {"h cuts to 16 bits", [] { return format("%hd %hu %hx", 0x12345, 0x1ffff, 0xabcde); },
     "9029 65535 bcde"},
    // Where long has 32 bits already (32-bit Linux) the casts cut the values as l does.
    {"l reads a long, keeps 32 bits", [] { return format("%lx %ld %lu", static_cast<long>(0x100000005LL),
                                                         static_cast<long>(0x1ffffffffLL), -1L); },
     "5 -1 4294967295"},
    {"I64", [] { return format("%I64d %I64u %I64X", LLONG_MIN, ULLONG_MAX, 0xABCDEF0123ULL); },
     "-9223372036854775808 18446744073709551615 ABCDEF0123"},
    {"pointer", [] { return format("%p", reinterpret_cast<void*>(0xABCD)); },
     kPointerZeros + "ABCD"},
    {"zero character left out", [] { return format("a%cb%lcc%3cd", 0, 0, 0); }, "abcd"},
    {"wide character, Latin-1", [] { return format("%C%lc%wc%lc", 'W', 0xE9, 'w', 0x263A); },
     "W\xE9w?"},
    {"narrow forced by h", [] { return format("%hC%hS", 'n', "arrow"); }, "narrow"},
    {"wide strings", [] { return format("%ls|%S|%-4ws|%.2ls", u"wide\u00e9\u263a", u"S", u"w", u"abc"); },
     "wide\xE9?|S|w   |ab"},
    {"null strings", [] { return format("%s %ls", static_cast<const char*>(nullptr),
                                        static_cast<const char16_t*>(nullptr)); },
     "(null) (null)"},
    {"string precision 0 is no limit", [] { return format("%.0s|%.s", "abc", "de"); }, "abc|de"},
    {"percent with flags", [] { return format("%5%|%-%|"); }, "%|%|"},
    {"flags only in the order - # 0", [] { return format("%0-5d|", 42); }, "-5d|"},
    {"no * width, no argument taken", [] { return format("%*d|%d", 9); }, "*d|9"},
    {"no ll: the second l is a type", [] { return format("%lld|%d", 9); }, "ld|9"},
    {"lone % at the end", [] { return format("abc%"); }, "abc"},
    {"% then flags at the end", [] { return format("abc%-#0"); }, "abc"},
};

TEST(Wvsprintf, DocumentedChoices) {
  for (const Case& c : kCases) {
    const Formatted got = c.call();
    EXPECT_EQ(got.text, c.expected) << c.name;
    EXPECT_EQ(got.result, static_cast<int>(c.expected.size())) << c.name;
  }
}

// Writes into the caller's buffer, which must have room for 1024 bytes: 1023 characters and the
// zero.
int format_into(char* buffer, const char* pattern, ...) {
  va_list args;
  va_start(args, pattern);
  const int result = wvsprintfA(buffer, pattern, args);
  va_end(args);
  return result;
}

// Longer than the limit, and used from an offset to get shorter strings: starting at 3000 - 1023
// leaves exactly 1023 characters, starting at 2500 leaves 500.
const std::string kLongText(3000, 'q');

// Whatever the format asks for, the formatter stores at most 1023 characters and the
// zero, and reports exactly what it stored.
TEST(Wvsprintf, NeverWritesPastTheBuffer) {
  struct Limit {
    const char* name;
    int (*call)(char*);
  };
  const Limit limits[] = {
      {"1023 characters", [](char* b) { return format_into(b, "%s", kLongText.c_str() + 3000 - 1023); }},
      {"long string", [](char* b) { return format_into(b, "%s", kLongText.c_str()); }},
      {"long format", [](char* b) { return format_into(b, kLongText.c_str()); }},
      {"huge width", [](char* b) { return format_into(b, "%99999999999s", "x"); }},
      {"huge precision", [](char* b) { return format_into(b, "%.99999999999d", 1); }},
      {"huge left width", [](char* b) { return format_into(b, "%-5000s|", "x"); }},
      {"many conversions", [](char* b) {
         // The first two strings fill 1000 characters, so the third is cut after 23 and the number
         // does not appear at all.
         return format_into(b, "%s%s%s%d", kLongText.c_str() + 2500, kLongText.c_str() + 2500,
                            kLongText.c_str() + 2500, 12345);
       }},
  };
  for (const Limit& limit : limits) {
    // The text and its zero may use indexes 0 to 1023. The 176 bytes from 1024 on are guard bytes,
    // filled with a value that none of the rows prints.
    char buffer[1200];
    std::fill(std::begin(buffer), std::end(buffer), '\x7f');
    EXPECT_EQ(limit.call(buffer), 1023) << limit.name;
    // The string ends at the first zero, so this length shows that the terminator is at index 1023
    // and not earlier.
    EXPECT_EQ(std::string(buffer).size(), 1023u) << limit.name;
    for (std::size_t i = 1024; i < sizeof buffer; ++i) {
      ASSERT_EQ(buffer[i], '\x7f') << limit.name << " wrote byte " << i;
    }
  }
}

TEST(Wvsprintf, NullArguments) {
  char buffer[8] = "xxxxxxx";
  // No va_start is needed for this list, since "abc" asks for no arguments.
  va_list none{};
  EXPECT_EQ(wvsprintfA(nullptr, "abc", none), 0);
  EXPECT_EQ(wvsprintfA(buffer, nullptr, none), 0);
  // A null pattern still leaves the buffer as an empty string, not with its old text.
  EXPECT_EQ(buffer[0], '\0');
}

}  // namespace
