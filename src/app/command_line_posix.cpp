// Names on Linux and macOS: an sh-like shell, and file names that tell case apart (a
// folder on a file system that does not is still found to be the same file by identity).
#include "app/command_line.h"

ShellStyle native_shell_style() { return ShellStyle::posix; }

bool file_names_ignore_case() { return false; }

// CON, NUL and the like are ordinary file names here.
bool device_names_reserved() { return false; }
