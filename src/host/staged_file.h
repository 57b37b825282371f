// The staged save of both programs: a file is written whole under a temporary name
// beside its place and moved there only once it is complete and flushed. The staged
// files are the user's, named in UTF-8 (platform/api.h, create_user_file).
#pragma once

#include <cstdint>
#include <string>

#include "platform/api.h"

// A file written whole and flushed under a temporary name, not yet at any name of the
// user's. One staged file exists at a time in a process (msxdump's image or report,
// msxdump-info's extracted ROM); while it does, an interrupt may abandon it
// (abandon_staged_file) from another thread.
struct StagedFile {
  std::string path;  // empty: nothing staged
  bool staged() const { return !path.empty(); }
};

// Writes data to a new file beside `beside` (in its folder), under a unique name of
// the form BESIDE.XXXXXXXX.tmp created exclusively, so that no file of the user's is
// ever opened by it and stale temporaries never stand in the way. Where that name would
// pass the longest file name that file systems take (255), the temporary is
// msxdump.XXXXXXXX.tmp in the same folder instead. Returns ERROR_SUCCESS, or the
// system's error with nothing left behind.
DWORD stage_whole_file(const char* beside, const std::uint8_t* data, std::uint32_t length,
                       StagedFile& staged);

// The form of the temporary name that stage_whole_file gives a file staged beside
// `beside` (with 00000000 for its random part), so that a name can be checked to have
// room for it before anything is written.
std::string staged_name_beside(const std::string& beside);

// Puts the staged file at path. With may_replace false, an existing file at path is
// never replaced, whenever it appeared: the move is refused (ERROR_ALREADY_EXISTS or
// ERROR_FILE_EXISTS) and the staged file stays for another name. On any failure the
// staged file stays; on success it is no longer staged.
DWORD settle_staged_file(StagedFile& staged, const char* path, bool may_replace);

// Puts the staged file at path after moving the file there to `aside`, both moves
// without replacing anything, as one step for an interrupt (abandon_staged_file waits
// for it). When the first move fails, its error is returned and nothing changed; when
// the second fails, the file at `aside` is moved back if its name is still free, and
// the error of the second move is returned. `aside_moved` tells whether the file stayed
// at `aside`.
DWORD settle_staged_file_after_setting_aside(StagedFile& staged, const char* path, const char* aside,
                                             bool& aside_moved);

// Removes a staged file that found no place.
void discard_staged_file(StagedFile& staged);

// For an interrupt, from any thread: removes the staged file unless it is being moved
// into place, which is waited for. Returns whether a staged file was removed; the
// thread that staged it then never moves it (it waits for the process to end).
bool abandon_staged_file();

// Saves data under path without ever losing what path held before: staged beside it,
// then moved over it. On failure nothing is left and path is untouched. Returns length
// on success, otherwise 0 with the system's error in *error when it is given.
std::uint32_t replace_whole_file(const char* path, const std::uint8_t* data, std::uint32_t length,
                                 DWORD* error = nullptr);
