// The calls beyond Win32 that the tool adds, declared once for both builds: api.h of
// each platform folder includes this at its end, after the Win32 types it names, so
// include "platform/api.h" and not this file.
#pragma once

// The drive's volume itself (see volume.cpp of each platform folder).
// The folder that holds the root of drive `letter`, where the system keeps drives as
// folders: its length, with the zero-terminated text in out, or 0 where there is none
// (on Windows a drive is only its letter) or it does not fit.
DWORD drive_root_folder(char letter, LPSTR out, DWORD out_size);
// Takes a lock on the volume of drive `letter` that no other process can hold at the
// same time, whatever its user, environment or view of the file system, and that ends
// with *lock's handle or the process. ERROR_SUCCESS with *lock set; ERROR_LOCK_VIOLATION
// when another process holds it; ERROR_NOT_SUPPORTED where the system or the volume's
// file system offers no such lock (always on Windows, where the device is claimed by a
// named mutex instead); another error when the volume cannot be reached.
DWORD lock_drive_volume(char letter, HANDLE* lock);

// How many processors this process may run on, its CPU affinity counted (taskset, a
// cpuset, a job object); 0 when the system cannot say (see processors.cpp of each
// platform folder).
DWORD usable_processor_count();

// The user's own files (the image, its other names, the report) by UTF-8
// path, with the results and last errors of CreateFile, MoveFileEx, DeleteFile and
// GetFileAttributes (see user_files.cpp); full_user_path answers as GetFullPathName:
// the full path's length with the text in out, the size needed when out is too small,
// or 0 on failure. On Windows they are the
// wide calls, so that any name the file system holds works whatever the ANSI code page
// (a path that is no UTF-8 names no file: ERROR_INVALID_NAME), and a 32-bit program on
// 64-bit Windows reaches the folder it names: file-system redirection (System32 to
// SysWOW64) is off for the call. Elsewhere a path is bytes already and they are the
// ANSI calls. The device's own files keep the ANSI calls.
HANDLE create_user_file(LPCSTR path, DWORD access, DWORD share, DWORD disposition, DWORD flags);
BOOL move_user_file(LPCSTR from, LPCSTR to, DWORD flags);
BOOL delete_user_file(LPCSTR path);
DWORD user_file_attributes(LPCSTR path);
DWORD full_user_path(LPCSTR path, LPSTR out, DWORD out_size);
// What stands at a user's path, the last part not followed (a symbolic link answers
// for itself) unless follow is set: USER_FILE_MISSING when nothing does, USER_FILE_UNKNOWN when the system
// cannot tell (the last error says why).
enum UserFileKind : DWORD {
  USER_FILE_MISSING,
  USER_FILE_REGULAR,
  USER_FILE_FOLDER,
  USER_FILE_LINK,
  USER_FILE_FIFO,
  USER_FILE_CHARACTER_DEVICE,
  USER_FILE_BLOCK_DEVICE,
  USER_FILE_SOCKET,
  USER_FILE_OTHER,
  USER_FILE_UNKNOWN,
};
DWORD user_file_kind(LPCSTR path, BOOL follow = FALSE);
// How long a name may be where path is to be made, in the units the system counts
// (bytes; UTF-16 units on Windows): the length of path's last part against its folder's
// longest name, and the length of the whole path as the system's calls receive it (on
// Windows the full path) against the system's longest path for this program. FALSE
// when path names no file at all.
BOOL user_name_limits(LPCSTR path, DWORD* name_length, DWORD* longest_name, DWORD* path_length,
                      DWORD* longest_path);
// A key of path for telling whether two names reach one place, whether or not a file
// is there: the full path with the folders that exist resolved as the system sees them
// (symbolic links on POSIX; on Windows 8.3 short names expanded, the \\?\ form, '/' for
// '\', trailing dots and spaces, a drive-relative name, case folded over Unicode). Its
// length with the text in out; the size needed when out is too small; 0 on failure.
DWORD user_path_key(LPCSTR path, LPSTR out, DWORD out_size);
// The user's Documents folder (CSIDL_PERSONAL) in UTF-8: its length, with the text in
// out, or 0 when there is none or it does not fit.
DWORD documents_folder(LPSTR out, DWORD out_size);
// Shows UTF-8 text on `handle` as a console shows text: on Windows through the
// console's wide write, so that every letter shows whatever the console's code page.
// FALSE with nothing written when the handle is no console, or on POSIX, where a
// terminal takes the UTF-8 bytes as they are: the caller writes the bytes then.
BOOL write_console_utf8(HANDLE handle, LPCSTR text, DWORD length);
