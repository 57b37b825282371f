// Dump flags as ROM sets write them. Bracketed flags follow the GoodTools and TOSEC
// conventions, where the letters after the flag (a number, a group's name, a language)
// only tell versions apart. Words are compared whole and without regard to case, so that
// a title or a remark that merely contains a flag's letters ("Chack'n Pop", "Unhacked")
// is not taken for one.
#include "info/judgement/grade.h"

#include <cctype>
#include <vector>

namespace msxdump::info {

namespace {

std::string lower(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return result;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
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

// Whole words that say a dump is not the original one, in remarks, in brackets and as
// items of a parenthesised group.
constexpr Word kWords[] = {
    {"baddump", Grade::bad},         {"overdump", Grade::modified},    {"overdumped", Grade::modified},
    {"hack", Grade::modified},       {"hacked", Grade::modified},      {"crack", Grade::modified},
    {"cracked", Grade::modified},    {"cheat", Grade::modified},       {"trainer", Grade::modified},
    {"trained", Grade::modified},    {"conversion", Grade::modified},  {"translation", Grade::modified},
    {"translations", Grade::modified}, {"translated", Grade::modified}, {"retranslation", Grade::modified},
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

bool is_word_character(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '\'' || static_cast<unsigned char>(c) >= 0x80;
}

// The words of a text in lower case; an apostrophe belongs to its word ("chack'n").
std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : text) {
    if (is_word_character(c)) {
      word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else if (!word.empty()) {
      words.push_back(std::move(word));
      word.clear();
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

// "a2", "a13": an alternative's number, as openMSX's remarks write it without brackets.
bool is_numbered_alternative(std::string_view word) {
  if (word.size() < 2 || word[0] != 'a') return false;
  for (const char c : word.substr(1)) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

Grade word_grade(const std::vector<std::string>& words, bool numbered_alternatives) {
  Grade grade = Grade::good;
  for (std::size_t i = 0; i < words.size(); ++i) {
    for (const Word& known : kWords) {
      if (words[i] == known.word && known.grade > grade) grade = known.grade;
    }
    if (words[i] == "bad" && i + 1 < words.size() && words[i + 1] == "dump") grade = Grade::bad;
    if (numbered_alternatives && is_numbered_alternative(words[i]) && grade < Grade::alternative) {
      grade = Grade::alternative;
    }
  }
  return grade;
}

// One item of a parenthesised group, such as MAME's "(Japan, alt 2)" or "(hacked?)":
// MAME marks what it is unsure of with a question mark, which changes nothing here.
Grade item_grade(std::string_view item) {
  std::string folded = lower(trimmed(item));
  while (!folded.empty() && (folded.back() == '?' || folded.back() == ' ')) folded.pop_back();
  const auto words = words_of(folded);
  if (words.empty() || words.size() > 2) return Grade::good;
  const bool numbered = words.size() == 1 || std::isdigit(static_cast<unsigned char>(words[1][0]));
  if ((words[0] == "alt" || words[0] == "alternate") && numbered) return Grade::alternative;
  if (words[0] == "bad" && (numbered || words[1] == "dump")) return Grade::bad;
  return words.size() == 1 ? word_grade(words, false) : Grade::good;
}

// Flags in brackets and parentheses, each with the group that holds it as the reason.
Grading flags_in(std::string_view text) {
  Grading result;
  const std::string folded = lower(text);
  for (std::size_t open = folded.find_first_of("(["); open != std::string::npos;
       open = folded.find_first_of("([", open + 1)) {
    const char closing = folded[open] == '(' ? ')' : ']';
    const std::size_t close = folded.find(closing, open);
    if (close == std::string::npos) break;
    const std::string_view inside = std::string_view(folded).substr(open + 1, close - open - 1);
    const std::string group(text.substr(open, close - open + 1));
    Grade grade = Grade::good;
    if (closing == ']') {
      for (const Flag& flag : kBracketFlags) {
        if (!is_flag(inside, flag.prefix)) continue;
        grade = flag.grade;
        break;
      }
      if (grade == Grade::good) grade = word_grade(words_of(inside), false);
    } else {
      for (std::size_t start = 0; start <= inside.size();) {
        const std::size_t comma = std::min(inside.find(',', start), inside.size());
        const Grade item = item_grade(inside.substr(start, comma - start));
        if (item > grade) grade = item;
        start = comma + 1;
      }
    }
    if (grade != Grade::good) result = worse(result, {grade, group});
  }
  return result;
}

// The text outside every bracketed or parenthesised group.
std::string outside_groups(std::string_view text) {
  std::string result;
  char closing = 0;
  for (const char c : text) {
    if (closing == 0 && (c == '[' || c == '(')) {
      closing = c == '[' ? ']' : ')';
      result += ' ';
    } else if (closing != 0) {
      if (c == closing) closing = 0;
    } else {
      result += c;
    }
  }
  return result;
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

Grading grade_from_flags(std::string_view name) { return flags_in(name); }

Grading grade_from_remark(std::string_view remark) {
  Grading result = flags_in(remark);
  for (std::size_t start = 0; start < remark.size();) {
    const std::size_t slash = std::min(remark.find('/', start), remark.size());
    const std::string_view part = trimmed(remark.substr(start, slash - start));
    start = slash + 1;
    const auto words = words_of(outside_groups(part));
    Grade grade = word_grade(words, true);
    if (words.size() == 1 && words[0] == "bad") grade = Grade::bad;
    if (grade != Grade::good) result = worse(result, {grade, std::string(part)});
  }
  return result;
}

}  // namespace msxdump::info
