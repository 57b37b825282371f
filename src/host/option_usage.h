// The lines of an option in a program's usage text, so that both programs lay out the
// usage from their option tables alike: "  -o, --output FILE  help", the help starting
// at one column and its further lines under it.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

// names: the option's spellings in the order shown (empty ones are skipped); shown: what
// follows them ("FILE"; empty: nothing); help: its lines, split by line feeds. Names
// that reach the column are followed by two blanks.
std::string option_usage(std::span<const std::string_view> names, std::string_view shown, std::string_view help,
                         std::size_t column);

// Whether name is one of the spellings (empty ones never match).
bool names_option(std::span<const std::string_view> names, std::string_view name);
