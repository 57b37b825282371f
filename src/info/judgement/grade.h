// How good a dump is, by what a database says of it: the dump flags of ROM naming
// conventions ([b], [a], [o], [h], [t], (Alt), (hack)...), openMSX's originality and
// remarks, and MAME's and DAT files' dump status.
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

// The worst grade that the flags in a name call for, with the flag that did. Flags are
// bracketed tokens ("[b1]" bad; "[o]", "[h Prosoft]", "[t]", "[T+Eng]", "[f]", "[cr]"
// modified; "[a2]" alternative) and the items of a parenthesised group ("(hack)",
// "(Japan, hacked?)" modified; "(Alt)", "(Japan, alt 2)" alternative; "(bad)" bad). Words
// of the name itself are no flags: "Chack'n Pop" and "Hacker" are titles.
Grading grade_from_flags(std::string_view name);

// The same for a remark, which is free text: the flags above, and besides them whole
// words ("Ulver crack", "GDX Conversion", "English Translation", "overdump" modified; a
// bare "a2" alternative) and a remark part that is only "Bad". Parts are separated by
// " / "; the reason is the part that set the grade. "Unhacked" is no hack.
Grading grade_from_remark(std::string_view remark);

// The worse of two gradings; the first when they are equal.
Grading worse(const Grading& a, const Grading& b);

}  // namespace msxdump::info
