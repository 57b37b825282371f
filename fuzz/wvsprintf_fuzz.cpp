// The POSIX wvsprintfA with any format. Each conversion takes at most one argument and
// starts with a '%', so a format with no more '%' than there are arguments never reads
// past them; every argument is a pointer to a string that ends in enough zero bytes to
// serve as a narrow or a wide string, and reads as a number as well.
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_input.h"
#include "platform/api.h"

namespace {

constexpr int kArguments = 48;

alignas(8) const char kShort[8] = "ab";
alignas(8) const char kText[16] = "hello, wo";
alignas(8) const char kHigh[8] = "\xff\xfe\x80";
alignas(8) char g_long[1600];

const char* argument(int index) {
  switch (index % 5) {
    case 0: return kShort;
    case 1: return kText;
    case 2: return nullptr;
    case 3: return kHigh;
    default: return g_long;
  }
}

int format(char* out, const char* text, ...) {
  va_list args;
  va_start(args, text);
  const int result = wvsprintfA(out, text, args);
  va_end(args);
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (g_long[0] == 0) std::memset(g_long, 'L', sizeof g_long - 8);
  std::string text;
  int percents = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c == '\0') continue;
    if (c == '%' && ++percents > kArguments) continue;
    text += c;
  }
  // A heap buffer of exactly the formatter's limit: one byte more is an ASan report.
  char* out = static_cast<char*>(std::malloc(1024));
  const int n = format(out, text.c_str(),
      argument(0), argument(1), argument(2), argument(3), argument(4), argument(5),
      argument(6), argument(7), argument(8), argument(9), argument(10), argument(11),
      argument(12), argument(13), argument(14), argument(15), argument(16), argument(17),
      argument(18), argument(19), argument(20), argument(21), argument(22), argument(23),
      argument(24), argument(25), argument(26), argument(27), argument(28), argument(29),
      argument(30), argument(31), argument(32), argument(33), argument(34), argument(35),
      argument(36), argument(37), argument(38), argument(39), argument(40), argument(41),
      argument(42), argument(43), argument(44), argument(45), argument(46), argument(47));
  if (n < 0 || n > 1023) fuzz_fail("result outside 0-1023");
  if (out[n] != '\0') fuzz_fail("output not terminated at the returned length");
  if (std::strlen(out) != static_cast<std::size_t>(n)) fuzz_fail("zero inside the output");
  std::free(out);
  return 0;
}
