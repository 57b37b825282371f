// Names that can hold no image or report, refused before the dump so that the image of a
// good dump is never thrown away for its name: a folder, and on Windows a device name.
#pragma once

#include <string>

// Why `path` (given to the option `option`) cannot name the file, as one line without
// its line feed; empty when nothing is wrong with it as far as can be told now.
std::string output_name_problem(const std::string& option, const std::string& path);

// The device that `path`'s last part names on Windows (CON, PRN, AUX, NUL, COM1 to COM9,
// LPT1 to LPT9, CONIN$, CONOUT$, in any case, with or without an extension, as "NUL"),
// or empty. The rule itself holds on every build; only Windows applies it.
std::string windows_device_name(const std::string& path);

// Whether this system takes the names above for devices in every folder (Windows).
bool device_names_reserved();
