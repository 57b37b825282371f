// Names on Windows: cmd.exe or PowerShell, and file names that ignore case.
#include "app/command_line.h"

ShellStyle native_shell_style() { return ShellStyle::windows; }

bool file_names_ignore_case() { return true; }

// Windows opens CON, NUL, COM1 and the like as devices in every folder, whatever the
// extension: an image saved there would be lost.
bool device_names_reserved() { return true; }
