// Quoting for sh and for Windows' shells.
#include "app/shell_words.h"

namespace {

bool plain(char c, ShellStyle style) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  if (c == '.' || c == '_' || c == '-' || c == '/' || c == ':' || c == '+' || c == ',') return true;
  return style == ShellStyle::windows && c == '\\';
}

}  // namespace

std::string shell_word(const std::string& word, ShellStyle style) {
  bool quote = word.empty();
  for (const char c : word) quote = quote || !plain(c, style);
  if (!quote) return word;
  if (style == ShellStyle::windows) {
    // Windows names hold no '"'; one that came from elsewhere is escaped as the C
    // runtime reads it.
    std::string text = "\"";
    for (const char c : word) text += c == '"' ? std::string("\\\"") : std::string(1, c);
    return text + "\"";
  }
  std::string text = "'";
  for (const char c : word) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return text + "'";
}

std::string info_command(const std::string& image, ShellStyle style) {
  return "msxdump-info " + std::string(!image.empty() && image.front() == '-' ? "-- " : "") +
         shell_word(image, style);
}
