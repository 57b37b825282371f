// Names on Windows: cmd.exe or PowerShell, and file names that ignore case.
#include "app/host_rules.h"

ShellStyle native_shell_style() { return ShellStyle::windows; }

bool file_names_ignore_case() { return true; }
