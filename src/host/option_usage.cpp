// The lines of an option in a usage text: see option_usage.h.
#include "host/option_usage.h"

#include <algorithm>

std::string option_usage(std::span<const std::string_view> names, std::string_view shown, std::string_view help,
                         std::size_t column) {
  std::string text = "  ";
  for (const std::string_view name : names) {
    if (name.empty()) continue;
    if (text.size() > 2) text += ", ";
    text += name;
  }
  if (!shown.empty()) text.append(" ").append(shown);
  text.resize(std::max(text.size() + 2, column), ' ');
  for (std::size_t at = 0; at <= help.size();) {
    const std::size_t end = std::min(help.find('\n', at), help.size());
    if (at != 0) text.append(column, ' ');
    text.append(help.substr(at, end - at));
    text += '\n';
    at = end + 1;
  }
  return text;
}

bool names_option(std::span<const std::string_view> names, std::string_view name) {
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string_view spelling) { return !spelling.empty() && spelling == name; });
}
