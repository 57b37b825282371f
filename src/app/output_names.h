// The names that a dump run writes (the image, its incomplete form, the report), checked
// before anything is sent to the device, so that a mistake in them costs a line and
// exit status 2, never a dump. check_output_names holds every rule, so that a rule of
// one system joins the others there.
#pragma once

#include <string>

// What is wrong with the names, as one line without a full stop or line feed; empty
// when they may be used. image: the -o name, empty for msx_dump.rom; report: the
// --report name, empty for none.
std::string check_output_names(const std::string& image, const std::string& report);

// Why a plain file may not be put at path: a folder, a symbolic link (never replaced
// and never written through), or anything else that is no regular file (a FIFO, a
// device, a socket). Empty when path is a regular file or nothing.
std::string not_a_plain_file(const std::string& path);

// Whether two names reach one file: by the file's identity where both exist, else by
// their full names with "." and ".." worked out (and case ignored where the system's
// names ignore it).
bool same_file(const std::string& a, const std::string& b);

// The full path of a name as the current folder makes it, of any length; the name
// itself when the system cannot tell.
std::string full_path_name(const std::string& path);

// The current folder, of any length; empty when the system cannot tell.
std::string current_folder();

// The device that `path`'s last part names on Windows (CON, PRN, AUX, NUL, COM1 to COM9,
// LPT1 to LPT9, CONIN$, CONOUT$, in any case, with or without an extension, as "NUL"),
// or empty. The rule holds on every build; check_output_names applies it where the
// system reserves these names (host_rules.h).
std::string windows_device_name(const std::string& path);
