// Command lines that the run suggests, written so that pasting them into the shell they
// are meant for runs them as shown: nothing in a name is expanded or taken as an option.
#pragma once

#include <string>

#include "app/host_rules.h"

// One word of a command line: as it is when it holds only characters that no shell
// treats specially; else quoted, for sh in single quotes (a quote inside as '\''),
// for Windows in double quotes.
std::string shell_word(const std::string& word, ShellStyle style);

// "msxdump-info NAME", with "--" before a name that starts with '-'.
std::string info_command(const std::string& image, ShellStyle style);
