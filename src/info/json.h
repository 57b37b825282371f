// JSON string literals for the --json report. Titles, remarks and file names may hold
// any bytes: the result is always valid JSON in valid UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace msxdump::info {

// The text as a quoted JSON string. Quote, backslash and control characters are escaped;
// U+2028 and U+2029 too, so the document is also safe as JavaScript. Bytes that are not
// well-formed UTF-8 (stray continuation bytes, overlong forms, surrogates, values past
// U+10FFFF, cut-off sequences) become U+FFFD, one per bad byte.
std::string json_string(std::string_view text);

}  // namespace msxdump::info
