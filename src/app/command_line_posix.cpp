// Command lines on Linux and macOS are read by an sh-like shell.
#include "app/command_line.h"

ShellStyle native_shell_style() { return ShellStyle::posix; }
