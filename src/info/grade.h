// How good a dump is, by what a database says of it: the dump flags of ROM naming
// conventions ([b], [a], [o], [h], [t], (Alt)...), openMSX's originality and remarks,
// and MAME's and DAT files' dump status.
#pragma once

#include <string>
#include <string_view>

namespace msxdump::info {

// Best first: a lower value is a better grade.
enum class Grade { good, alternative, modified, bad };

// "good", "alternative", "modified", "bad".
const char* grade_name(Grade grade);

struct Grading {
  Grade grade = Grade::good;
  std::string reason;  // the flag or remark that set the grade; empty for a plain good
};

// The worst grade that the flags and words in a name or remark call for, with the flag
// that did: "[b1]" bad; "[o]", "[h Prosoft]", "[t]", "[T+Eng]", "[f]", "[cr]",
// "Translated", "hack", "crack", "Conversion", "cheat", "trainer" modified; "[a2]",
// "(Alt)", "(Japan, alt 2)" alternative. "[!]" (verified) and anything else leaves a good grade.
Grading grade_from_words(std::string_view text);

// The worse of two gradings; the first when they are equal.
Grading worse(const Grading& a, const Grading& b);

}  // namespace msxdump::info
