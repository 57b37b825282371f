// What the system the program runs on makes of names: how its shell reads a command
// line, whether its file names tell case apart, and which names are its devices. The build picks the file
// (backend/posix or backend/win32), as it picks the platform layer's.
#pragma once

enum class ShellStyle {
  posix,    // sh and its kin: single quotes keep everything as it is
  windows,  // cmd.exe and PowerShell: double quotes around a name
};

ShellStyle native_shell_style();

// Whether "A.ROM" and "a.rom" name one file, as on Windows' file systems.
bool file_names_ignore_case();

// Whether the system takes CON, PRN, AUX, NUL, COM1 to COM9 and LPT1 to LPT9 (and
// CONIN$, CONOUT$) for devices in every folder, whatever the extension (Windows).
bool device_names_reserved();
