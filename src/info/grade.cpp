// Dump flags as ROM sets write them. Bracketed flags follow the GoodTools and TOSEC
// conventions, where the letters after the flag (a number, a group's name, a language)
// only tell versions apart; words are looked for anywhere, without regard to case.
#include "info/grade.h"

#include <cctype>

namespace msxdump::info {

namespace {

std::string lower(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return result;
}

struct Flag {
  std::string_view prefix;  // what the bracketed flag starts with, in lower case
  Grade grade;
};

// Longer prefixes first, so that "[cr" is not taken for something shorter.
constexpr Flag kBracketFlags[] = {
    {"cr", Grade::modified},  // cracked
    {"tr", Grade::modified},  // translated (TOSEC)
    {"b", Grade::bad},        // bad dump
    {"o", Grade::modified},   // overdump
    {"h", Grade::modified},   // hack
    {"t", Grade::modified},   // trainer, or a translation as T+/T-
    {"f", Grade::modified},   // fixed
    {"m", Grade::modified},   // modified
    {"p", Grade::modified},   // pirated: the maker's code changed
    {"a", Grade::alternative},
};

struct Word {
  std::string_view word;  // in lower case
  Grade grade;
};

constexpr Word kWords[] = {
    {"bad dump", Grade::bad},    {"baddump", Grade::bad},       {"translat", Grade::modified},
    {"hack", Grade::modified},   {"crack", Grade::modified},    {"conversion", Grade::modified},
    {"cheat", Grade::modified},  {"trainer", Grade::modified},  {"overdump", Grade::modified},
    {"(alt", Grade::alternative}, {", alt", Grade::alternative},
};

// A bracketed flag is a letter run from the list, then nothing, a digit, a space, '+',
// '-' or the closing bracket: "[a2]", "[h Prosoft]", "[T+Eng]"; "[RC-751]" is a catalogue
// number and no flag.
bool is_flag(std::string_view inside, std::string_view prefix) {
  if (inside.substr(0, prefix.size()) != prefix) return false;
  if (inside.size() == prefix.size()) return true;
  const char next = inside[prefix.size()];
  return std::isdigit(static_cast<unsigned char>(next)) || next == ' ' || next == '+' || next == '-';
}

// The bracketed or parenthesised group that holds the character at, as the text writes
// it ("(Alt 1)" of a name); the whole text when it stands in none.
std::string_view group_around(std::string_view text, std::size_t at) {
  const std::size_t open = text.find_last_of("([", at);
  if (open == std::string_view::npos) return text;
  const char closing = text[open] == '(' ? ')' : ']';
  const std::size_t close = text.find(closing, open);
  if (close == std::string_view::npos || close < at) return text;
  return text.substr(open, close - open + 1);
}

}  // namespace

const char* grade_name(Grade grade) {
  switch (grade) {
    case Grade::good: return "good";
    case Grade::alternative: return "alternative";
    case Grade::modified: return "modified";
    case Grade::bad: return "bad";
  }
  return "bad";
}

Grading worse(const Grading& a, const Grading& b) { return b.grade > a.grade ? b : a; }

Grading grade_from_words(std::string_view text) {
  const std::string folded = lower(text);
  Grading result;
  for (std::size_t open = folded.find('['); open != std::string::npos; open = folded.find('[', open + 1)) {
    const std::size_t close = folded.find(']', open);
    if (close == std::string::npos) break;
    const std::string_view inside = std::string_view(folded).substr(open + 1, close - open - 1);
    for (const Flag& flag : kBracketFlags) {
      if (!is_flag(inside, flag.prefix)) continue;
      result = worse(result, {flag.grade, std::string(text.substr(open, close - open + 1))});
      break;
    }
  }
  for (const Word& word : kWords) {
    const std::size_t at = folded.find(word.word);
    if (at == std::string::npos) continue;
    result = worse(result, {word.grade, std::string(group_around(text, at))});
  }
  return result;
}

}  // namespace msxdump::info
