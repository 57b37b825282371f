// JSON string literals for the --json report, and text for a terminal. Titles, remarks
// and file names may hold any bytes: the result is always valid JSON in valid UTF-8, and
// text never drives the terminal.
#pragma once

#include <string>
#include <string_view>

namespace msxdump::info {

// The text as a quoted JSON string. Quote, backslash and control characters are escaped;
// U+2028 and U+2029 too, so the document is also safe as JavaScript. Bytes that are not
// well-formed UTF-8 (stray continuation bytes, overlong forms, surrogates, values past
// U+10FFFF, cut-off sequences) become U+FFFD, one per bad byte.
std::string json_string(std::string_view text);

// The text as a terminal may show it: every control character but the line end (C0,
// DEL, and C1 written as UTF-8, U+0080 to U+009F, which some terminals obey too) becomes
// \xNN or \u00NN, and each byte that is not well-formed UTF-8 becomes \xNN. A title or a
// DAT's name that holds an escape sequence can thus neither set the window's title nor
// clear the screen. Everything else, letters of any script included, is kept.
std::string terminal_text(std::string_view text);

}  // namespace msxdump::info
