// What the system the program runs on makes of names: how its shell reads a command
// line, and whether its file names tell case apart. The build picks the file
// (backend/posix or backend/win32), as it picks the platform layer's.
#pragma once

enum class ShellStyle {
  posix,    // sh and its kin: single quotes keep everything as it is
  windows,  // cmd.exe and PowerShell: double quotes around a name
};

ShellStyle native_shell_style();

// Whether "A.ROM" and "a.rom" name one file, as on Windows' file systems.
bool file_names_ignore_case();
