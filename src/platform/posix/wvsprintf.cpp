// wvsprintfA on POSIX: the Win32 formatter's conversions, written from its documented
// behaviour. Output never exceeds 1024 bytes with the terminating zero; longer text is
// cut to its first 1023 characters, and the result is the number of characters stored.
//
// A conversion is %[-][#][0][width][.precision][size]type, with the flags in that
// order only. Width and precision are digits; there is no '*'.
//   -          left-justify in the width (the '0' flag then has no effect)
//   #          0x / 0X before x / X values, zero included
//   0          pad numbers with zeros after the sign and prefix; strings and
//              characters are always padded with spaces
//   width      minimum characters of the whole field, sign and prefix included;
//              never cuts a value
//   precision  numbers: minimum digits, 1 when 0, omitted or a bare '.';
//              strings: maximum characters, the whole string when 0 or omitted
//   size       h: short integers, narrow character or string
//              l: 32-bit integers (read as long, cut to 32 bits as on Windows, where
//                 long is 32 bits), wide character or string; w: wide, as l
//              I64: 64-bit integers; I32: 32-bit integers; I alone: integers of
//                 a pointer's size (64 bits on a 64-bit build, 32 on a 32-bit one)
//   types      c C d i u x X s S p %
//              C, lc, wc: a wide character; S, ls, ws: a wide string, both as 16-bit
//              code units (char16_t) narrowed as Latin-1: units above 0xFF become '?'
//              p: a pointer, upper-case hex, as many digits as a pointer holds
//              s and S print "(null)" for a null pointer; a zero character is left out
// Any other type character is copied as it stands and takes no argument, so "%f" and
// "%*d" print "f" and "*d". A '%' at the very end of the format is dropped.
#include <cstdint>
#include <type_traits>

#include "platform/api.h"

namespace {

constexpr int kOutputSize = 1024;  // terminating zero included
constexpr int kFieldLimit = kOutputSize;  // wider fields are cut by the output anyway

// Bounded output: characters past the 1023rd are dropped.
struct Output {
  char* text;
  int length = 0;

  void put(char c) {
    if (length < kOutputSize - 1) text[length++] = c;
  }
  void put_repeated(char c, int count) {
    for (int i = 0; i < count && length < kOutputSize - 1; ++i) text[length++] = c;
  }
  bool full() const { return length >= kOutputSize - 1; }
};

enum class Size { kDefault, kShort, kLong, kWide, k32, k64, kPointer };

struct Conversion {
  bool left = false;
  bool alternate = false;
  bool zero_pad = false;
  int width = 0;
  int precision = -1;  // -1: none given
  Size size = Size::kDefault;
  char type = '\0';
};

int read_number(const char*& p) {
  int value = 0;
  while (*p >= '0' && *p <= '9') {
    value = value * 10 + (*p - '0');
    if (value > kFieldLimit) value = kFieldLimit;
    ++p;
  }
  return value;
}

// Reads the conversion after a '%'; p is left after its type character, or on the
// terminating zero when the format ends inside it.
Conversion parse_conversion(const char*& p) {
  Conversion conversion;
  const auto take = [&p](char c) {
    if (*p != c) return false;
    ++p;
    return true;
  };
  conversion.left = take('-');
  conversion.alternate = take('#');
  conversion.zero_pad = take('0');
  conversion.width = read_number(p);
  if (take('.')) conversion.precision = read_number(p);
  if (take('h')) {
    conversion.size = Size::kShort;
  } else if (take('l')) {
    conversion.size = Size::kLong;
  } else if (take('w')) {
    conversion.size = Size::kWide;
  } else if (take('I')) {
    if (p[0] == '6' && p[1] == '4') {
      conversion.size = Size::k64;
      p += 2;
    } else if (p[0] == '3' && p[1] == '2') {
      conversion.size = Size::k32;
      p += 2;
    } else {
      conversion.size = Size::kPointer;
    }
  }
  conversion.type = *p;
  if (*p != '\0') ++p;
  return conversion;
}

void put_padding(Output& out, const Conversion& conversion, int field_length) {
  out.put_repeated(' ', conversion.width - field_length);
}

void put_number(Output& out, const Conversion& conversion, std::uint64_t magnitude,
                 bool negative, unsigned base, bool upper_case, int min_digits) {
  const char* digit_set = upper_case ? "0123456789ABCDEF" : "0123456789abcdef";
  char digits[24];
  int count = 0;
  do {
    digits[count++] = digit_set[magnitude % base];
    magnitude /= base;
  } while (magnitude != 0);

  char prefix[2];
  int prefix_length = 0;
  if (negative) prefix[prefix_length++] = '-';
  if (conversion.alternate && base == 16) {
    prefix[prefix_length++] = '0';
    prefix[prefix_length++] = upper_case ? 'X' : 'x';
  }
  int zeros = min_digits > count ? min_digits - count : 0;
  const int field = prefix_length + zeros + count;
  const bool fill_zeros = conversion.zero_pad && !conversion.left;
  if (fill_zeros && conversion.width > field) zeros += conversion.width - field;
  if (!conversion.left && !fill_zeros) put_padding(out, conversion, field);
  for (int i = 0; i < prefix_length; ++i) out.put(prefix[i]);
  out.put_repeated('0', zeros);
  while (count > 0) out.put(digits[--count]);
  if (conversion.left) put_padding(out, conversion, field);
}

char narrow(std::uint32_t unit) {
  return unit <= 0xFF ? static_cast<char>(unit) : '?';
}

// Narrow and wide strings alike: padded with spaces, cut to the precision.
template <typename Unit>
void put_string(Output& out, const Conversion& conversion, const Unit* string) {
  static constexpr Unit kNull[] = {'(', 'n', 'u', 'l', 'l', ')', 0};
  if (string == nullptr) string = kNull;
  const int limit = conversion.precision > 0 ? conversion.precision : kFieldLimit;
  int length = 0;
  while (length < limit && string[length] != 0) ++length;
  if (!conversion.left) put_padding(out, conversion, length);
  for (int i = 0; i < length; ++i) {
    out.put(narrow(static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<Unit>>(string[i]))));
  }
  if (conversion.left) put_padding(out, conversion, length);
}

void put_character(Output& out, const Conversion& conversion, char c) {
  if (c == '\0') return;
  if (!conversion.left) put_padding(out, conversion, 1);
  out.put(c);
  if (conversion.left) put_padding(out, conversion, 1);
}

bool is_wide(const Conversion& conversion) {
  const bool upper = conversion.type == 'C' || conversion.type == 'S';
  if (conversion.size == Size::kShort) return false;  // hC, hS: always narrow
  return upper || conversion.size == Size::kLong || conversion.size == Size::kWide;
}

std::int64_t signed_argument(const Conversion& conversion, va_list* args) {
  switch (conversion.size) {
    case Size::kShort:
      return static_cast<short>(va_arg(*args, int));
    case Size::kLong:
      return static_cast<std::int32_t>(va_arg(*args, long));
    case Size::k32:
      return va_arg(*args, std::int32_t);
    case Size::k64:
      return va_arg(*args, long long);
    case Size::kPointer:
      return va_arg(*args, std::intptr_t);
    default:
      return va_arg(*args, int);
  }
}

std::uint64_t unsigned_argument(const Conversion& conversion, va_list* args) {
  switch (conversion.size) {
    case Size::kShort:
      return static_cast<unsigned short>(va_arg(*args, unsigned int));
    case Size::kLong:
      return static_cast<std::uint32_t>(va_arg(*args, unsigned long));
    case Size::k32:
      return va_arg(*args, std::uint32_t);
    case Size::k64:
      return va_arg(*args, unsigned long long);
    case Size::kPointer:
      return va_arg(*args, std::uintptr_t);
    default:
      return va_arg(*args, unsigned int);
  }
}

int min_digits(const Conversion& conversion) {
  return conversion.precision > 0 ? conversion.precision : 1;
}

void put_conversion(Output& out, const Conversion& conversion, va_list* args) {
  switch (conversion.type) {
    case 'd':
    case 'i': {
      const std::int64_t value = signed_argument(conversion, args);
      const std::uint64_t magnitude =
          value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
      put_number(out, conversion, magnitude, value < 0, 10, false, min_digits(conversion));
      return;
    }
    case 'u':
      put_number(out, conversion, unsigned_argument(conversion, args), false, 10, false,
                 min_digits(conversion));
      return;
    case 'x':
    case 'X':
      put_number(out, conversion, unsigned_argument(conversion, args), false, 16,
                 conversion.type == 'X', min_digits(conversion));
      return;
    case 'p': {
      Conversion plain;  // the pointer form has a fixed shape: flags do not apply
      const auto address = reinterpret_cast<std::uintptr_t>(va_arg(*args, void*));
      put_number(out, plain, address, false, 16, true, 2 * sizeof(void*));
      return;
    }
    case 'c':
    case 'C': {
      const int value = va_arg(*args, int);
      put_character(out, conversion,
                    is_wide(conversion) ? narrow(static_cast<std::uint16_t>(value))
                                        : static_cast<char>(value));
      return;
    }
    case 's':
    case 'S':
      if (is_wide(conversion)) {
        put_string(out, conversion, va_arg(*args, const char16_t*));
      } else {
        put_string(out, conversion, va_arg(*args, const char*));
      }
      return;
    default:
      out.put(conversion.type);  // '%' and every unknown type: the character itself
      return;
  }
}

}  // namespace

int wvsprintfA(LPSTR buffer, LPCSTR format, va_list args) {
  if (buffer == nullptr) return 0;
  Output out{buffer};
  if (format != nullptr) {
    va_list arguments;
    va_copy(arguments, args);
    const char* p = format;
    while (*p != '\0' && !out.full()) {
      if (*p != '%') {
        out.put(*p++);
        continue;
      }
      ++p;
      const Conversion conversion = parse_conversion(p);
      if (conversion.type == '\0') break;
      put_conversion(out, conversion, &arguments);
    }
    va_end(arguments);
  }
  buffer[out.length] = '\0';
  return out.length;
}
