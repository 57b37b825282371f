// One tab-separated line per file.
#include "info/output/render_brief.h"

#include <cstdio>

#include "info/judgement/grade.h"
#include "host/shown_text.h"
#include "report/json.h"

namespace msxdump::info {

// Works through the text one character at a time. Each pass sets length to the bytes it has dealt
// with and the end of the loop drops them; length is put back to 1 after an escape, so the loop
// always moves on.
std::string brief_field(std::string_view text) {
  std::string field;
  while (!text.empty()) {
    const auto byte = static_cast<unsigned char>(text.front());
    std::size_t length = 1;
    switch (byte) {
      case '\\': field += "\\\\"; break;
      case '\t': field += "\\t"; break;
      case '\n': field += "\\n"; break;
      case '\r': field += "\\r"; break;
      default:
        // C1 controls too (U+0080 to U+009F), which some terminals obey.
        length = byte < 0x20 || byte == 0x7F ? 0 : utf8_sequence_length(text);
        // U+009B comes as C2 9B, a well-formed pair, so it must be sent to the escape by hand.
        // Only C2 is consumed there; 9B then stands alone and is escaped on the next pass, giving
        // \xC2\x9B.
        if (length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[1]) < 0xA0) length = 0;
        if (length == 0) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
          field += escaped;
          length = 1;
        } else {
          field.append(text.substr(0, length));
        }
    }
    text.remove_prefix(length);
  }
  return field;
}

std::string format_brief_line(std::string_view verdict, std::string_view title, std::string_view path) {
  return brief_field(verdict) + "\t" + brief_field(title) + "\t" + brief_field(path) + "\n";
}

std::string format_report_brief(const ImageModel& model) {
  const std::string& path = model.report->image.path;
  // The empty title still gets its tab, so the path stays the third field.
  if (!model.verdict) return format_brief_line(model.report->not_rom ? "not-a-rom" : "unknown", "", path);
  return format_brief_line(grade_name(model.verdict->best.grade), model.verdict->best_entries.front()->title, path);
}

}  // namespace msxdump::info
