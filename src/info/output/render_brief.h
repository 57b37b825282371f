// The report for scripts that read lines: one line per file, its verdict, the title of
// the best entry found and its path, separated by tabs, rendered from the model
// (report.h) as the text and the JSON are.
#pragma once

#include <string>
#include <string_view>

#include "info/output/report.h"

namespace msxdump::info {

// A field as a line of tab-separated fields may hold it: backslash, tab, line feed and
// carriage return become \\, \t, \n and \r; every other control character and every
// byte that is not well-formed UTF-8 becomes \xNN. A field thus never holds a tab or a
// line end, and a script may undo the escapes.
std::string brief_field(std::string_view text);

// "VERDICT<TAB>TITLE<TAB>PATH\n", each field escaped. verdict is one word: good,
// alternative, modified, bad, unknown, not-a-rom, unreadable or archive-not-read.
std::string format_brief_line(std::string_view verdict, std::string_view title, std::string_view path);

// The line of one image.
std::string format_report_brief(const ImageModel& model);

}  // namespace msxdump::info
