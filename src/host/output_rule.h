// The one rule for every file that msxdump or msxdump-info writes: msxdump's image, its
// incomplete and numbered names and its report, msxdump-info's extracted ROM. Each name
// passes output_name_problem before the device is looked at or a database is read, so
// that a name that cannot serve costs a line, never a dump, and no file that is not the
// program's own is ever replaced.
#pragma once

#include <string>

#include "platform/api.h"

// What the writer of a name allows at it.
struct OutputRule {
  // Whether a regular file found at the name may be replaced, by what it holds: null for
  // a name whose earlier file is set aside or refused by the writer itself (the image,
  // --extract without --force); else a test that the file is one of the program's own
  // (msxdump's report replaces only an earlier report). A file the test cannot read is
  // not replaced either: the test says why in `unreadable` (the system's reason, as a
  // phrase), for the refusal's words.
  bool (*replaceable)(const std::string& path, std::string& unreadable) = nullptr;
  // What the test above accepts, for the refusal's words ("a report of msxdump").
  const char* own_kind = "";
  // The drive letter of the dump device ('A' to 'Z'), on which nothing of the user's
  // is written; 0 when it is not known.
  char device_drive = 0;
  // Whether the name must have room for its temporary and itself: false for a name the
  // save may do without (an incomplete image whose name is too long is kept in the
  // Documents folder instead, with a line that says so).
  bool needs_room = true;
};

// Why nothing may be written at path under the rule, as one phrase without a capital or
// full stop; empty when the name may be used. It holds every check:
// - the name itself: it names a file, not a folder; on Windows no device (CON, NUL,
//   COM0 to COM9, LPT0 to LPT9, COM¹ to COM³, LPT¹ to LPT³, CONIN$, CONOUT$, whatever the
//   extension) and no stream of a file ("x.rom:s");
// - what stands there: nothing, or a regular file (never a symbolic link, a FIFO, a
//   device, a socket or a folder), and then only one the rule lets be replaced;
// - that it can be made: its folder exists and is a folder, its last part and every
//   temporary name the save forms beside it fit the folder's longest name, the whole
//   path fits the system's longest path;
// - that it is not on the dump device's drive.
std::string output_name_problem(const std::string& path, const OutputRule& rule);

// Whether two names reach one place, as the system resolves names: by the file's identity
// (device and inode; volume and file index) where both exist, else by user_path_key
// (platform/api.h), which folds case, short names and the other spellings of Windows.
bool same_output_file(const std::string& a, const std::string& b);

// The full path of a name as the system resolves it (a drive-relative "C:name" on
// Windows included), of any length; the name itself when the system cannot tell.
std::string full_path_name(const std::string& path);

// The device that `path`'s last part names on Windows (CON, PRN, AUX, NUL, COM0 to COM9
// and LPT0 to LPT9 with COM¹ to COM³ and LPT¹ to LPT³, CONIN$, CONOUT$, in any case, with
// or without an extension, as "NUL"), or empty. The rule holds on every build;
// output_name_problem applies it where the system reserves these names.
std::string windows_device_name(const std::string& path);

// Whether the system takes the names of windows_device_name for devices in every folder
// and reads "name:stream" as a stream of a file (Windows).
bool device_names_reserved();

// What stands at a name that is neither a regular file nor anything else asked for, by
// its kind (user_file_kind), for words such as "is a FIFO, not a file".
const char* file_kind_words(DWORD kind);
