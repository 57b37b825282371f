// How stuck data lines are written for a person and in JSON, the same from msxdump and
// msxdump-info.
#include "check/data_lines.h"

namespace msxdump {

namespace {

// Writes stuck-line masks as sentences or as JSON. Both forms walk the lines from D0 up and level
// 0 before 1, asking stuck_at about each pair; the sentences also collect the banks of a pair and
// shorten them to runs.
bool stuck_at(const StuckLines& stuck, int line, int level) {
  return ((level == 0 ? stuck.at_0 : stuck.at_1) >> line & 1) != 0;
}

}  // namespace

std::string bank_list_text(const std::vector<bool>& marked) {
  std::string text;
  for (std::size_t bank = 0; bank < marked.size(); ++bank) {
    if (!marked[bank]) continue;
    // Extends the run to its last marked bank: with banks 0, 1, 2 and 5 marked, the first pass
    // writes "0-2" and the next run found is "5".
    std::size_t last = bank;
    while (last + 1 < marked.size() && marked[last + 1]) ++last;
    if (!text.empty()) text += ", ";
    text += std::to_string(bank);
    if (last != bank) text += "-" + std::to_string(last);
    // The loop's own increment then steps past the run; without this its banks would be listed
    // again.
    bank = last;
  }
  return text;
}

std::vector<std::string> describe_stuck_lines(std::span<const StuckLines> banks) {
  std::vector<std::string> lines;
  for (int line = 0; line < 8; ++line) {
    for (const int level : {0, 1}) {
      // Made anew for each line and level, so that no mark carries over from the pair before.
      std::vector<bool> marked(banks.size());
      std::size_t count = 0;
      for (std::size_t bank = 0; bank < banks.size(); ++bank) {
        marked[bank] = stuck_at(banks[bank], line, level);
        count += marked[bank];
      }
      if (count == 0) continue;
      lines.push_back("Data line D" + std::to_string(line) + " stuck at " + std::to_string(level) +
                      (count == 1 ? " in bank " : " in banks ") + bank_list_text(marked) +
                      ": a dirty or dead contact, most likely.");
    }
  }
  return lines;
}

std::string stuck_lines_json(const StuckLines& stuck) {
  std::string json = "[";
  for (int line = 0; line < 8; ++line) {
    for (const int level : {0, 1}) {
      if (!stuck_at(stuck, line, level)) continue;
      // A size above 1 means that an entry already follows the opening bracket.
      if (json.size() > 1) json += ",";
      json += "{\"line\":\"D" + std::to_string(line) + "\",\"level\":" + std::to_string(level) + "}";
    }
  }
  return json + "]";
}

}  // namespace msxdump
