// Command lines on Windows are read by cmd.exe or PowerShell.
#include "app/command_line.h"

ShellStyle native_shell_style() { return ShellStyle::windows; }
