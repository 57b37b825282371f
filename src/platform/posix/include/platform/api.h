// The Win32 calls the system uses, provided on POSIX systems by our own thin layer.
// Only what the tool needs of each call is modelled; every call keeps the Win32
// argument order and result convention, so the core code is the same on both builds.
#pragma once

#include <cstdarg>
#include <cstdint>

using BOOL = int;
using UINT = unsigned int;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using SHORT = std::int16_t;
using HANDLE = void*;
using LPVOID = void*;
using LPCVOID = const void*;
using LPSTR = char*;
using LPCSTR = const char*;
using LPDWORD = DWORD*;
using PLONG = LONG*;
using HWND = void*;
using HRESULT = std::int32_t;

// Calling convention of callbacks that Windows calls; the default one here.
#define WINAPI

struct SECURITY_ATTRIBUTES;
struct OVERLAPPED;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;
using LPOVERLAPPED = OVERLAPPED*;

#define TRUE 1
#define FALSE 0
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1)))

// Access, share modes, dispositions and flags of CreateFileA.
constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD FILE_SHARE_DELETE = 0x4;
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_FLAG_NO_BUFFERING = 0x20000000u;

constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;

constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x8;

// Last-error codes: the Win32 values for the failures the layer reports.
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_NOT_SAME_DEVICE = 17;
constexpr DWORD ERROR_WRITE_PROTECT = 19;
constexpr DWORD ERROR_NOT_READY = 21;
constexpr DWORD ERROR_GEN_FAILURE = 31;
constexpr DWORD ERROR_SHARING_VIOLATION = 32;
constexpr DWORD ERROR_LOCK_VIOLATION = 33;
constexpr DWORD ERROR_HANDLE_DISK_FULL = 39;
constexpr DWORD ERROR_NOT_SUPPORTED = 50;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_BROKEN_PIPE = 109;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_INVALID_NAME = 123;
constexpr DWORD ERROR_NEGATIVE_SEEK = 131;
constexpr DWORD ERROR_DIR_NOT_EMPTY = 145;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
constexpr DWORD ERROR_NO_DATA = 232;
constexpr DWORD ERROR_NO_MEDIA_IN_DRIVE = 1112;
// A loop of symbolic links (ELOOP), as Windows reports one.
constexpr DWORD ERROR_CANT_RESOLVE_FILENAME = 1921;

// The calling thread's last error, as the calls above set it (see last_error.cpp).
DWORD GetLastError();
void SetLastError(DWORD error_code);

// Drive types of GetDriveTypeA.
constexpr UINT DRIVE_UNKNOWN = 0;
constexpr UINT DRIVE_NO_ROOT_DIR = 1;
constexpr UINT DRIVE_REMOVABLE = 2;
constexpr UINT DRIVE_FIXED = 3;
constexpr UINT DRIVE_REMOTE = 4;
constexpr UINT DRIVE_CDROM = 5;
constexpr UINT DRIVE_RAMDISK = 6;

// Volumes: the drive table (see drives.cpp).
DWORD GetLogicalDrives();
UINT GetDriveTypeA(LPCSTR root_path);
BOOL GetVolumeInformationA(LPCSTR root_path, LPSTR volume_name, DWORD volume_name_size,
                           LPDWORD serial_number, LPDWORD max_component_length,
                           LPDWORD file_system_flags, LPSTR file_system_name,
                           DWORD file_system_name_size);

// Files (see files.cpp).
HANDLE CreateFileA(LPCSTR file_name, DWORD desired_access, DWORD share_mode,
                   LPSECURITY_ATTRIBUTES security_attributes, DWORD creation_disposition,
                   DWORD flags_and_attributes, HANDLE template_file);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytes_to_read, LPDWORD bytes_read,
              LPOVERLAPPED overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytes_to_write, LPDWORD bytes_written,
               LPOVERLAPPED overlapped);
BOOL FlushFileBuffers(HANDLE file);
DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distance_high, DWORD move_method);
DWORD GetFileSize(HANDLE file, LPDWORD file_size_high);
BOOL CloseHandle(HANDLE object);
BOOL MoveFileExA(LPCSTR existing_file_name, LPCSTR new_file_name, DWORD flags);
BOOL DeleteFileA(LPCSTR file_name);

// The full path of a name, as the current folder makes it (see folders.cpp). Like
// Windows, it is formed from the text: nothing is looked up, links are not followed.
// Returns the length without the terminator, or the size needed when the buffer is too
// small; 0 on failure.
constexpr DWORD MAX_PATH = 260;
DWORD GetFullPathNameA(LPCSTR file_name, DWORD buffer_length, LPSTR buffer, LPSTR* file_part);

// The user's folders (see folders.cpp). Only CSIDL_PERSONAL, the Documents folder, is
// modelled: the XDG documents folder (XDG_DOCUMENTS_DIR, or its line in
// user-dirs.dirs) where it exists, else the home folder. path takes MAX_PATH bytes.
constexpr int CSIDL_PERSONAL = 0x0005;
constexpr DWORD SHGFP_TYPE_CURRENT = 0;
constexpr HRESULT S_OK = 0;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
HRESULT SHGetFolderPathA(HWND owner, int folder, HANDLE token, DWORD flags, LPSTR path);

// Waits at least the given milliseconds (see folders.cpp).
void Sleep(DWORD milliseconds);

// Console control: SIGINT arrives as CTRL_C_EVENT, SIGHUP as CTRL_CLOSE_EVENT and
// SIGTERM as CTRL_SHUTDOWN_EVENT (see console_control.cpp). As on Windows, the handlers
// run on a thread of their own, the last one added first, until one returns TRUE; when
// none does, the default action follows: the process ends by the signal, as it would
// without handlers. Once a handler has been added, the three signals are taken by that
// thread only, so add handlers before starting other threads.
constexpr DWORD CTRL_C_EVENT = 0;
constexpr DWORD CTRL_BREAK_EVENT = 1;
constexpr DWORD CTRL_CLOSE_EVENT = 2;
constexpr DWORD CTRL_LOGOFF_EVENT = 5;
constexpr DWORD CTRL_SHUTDOWN_EVENT = 6;
using PHANDLER_ROUTINE = BOOL (*)(DWORD control_type);
BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add);

// Console (see console.cpp and wvsprintf.cpp).
constexpr DWORD STD_INPUT_HANDLE = static_cast<DWORD>(-10);
constexpr DWORD STD_OUTPUT_HANDLE = static_cast<DWORD>(-11);
constexpr DWORD STD_ERROR_HANDLE = static_cast<DWORD>(-12);

constexpr WORD FOREGROUND_BLUE = 0x0001;
constexpr WORD FOREGROUND_GREEN = 0x0002;
constexpr WORD FOREGROUND_RED = 0x0004;
constexpr WORD FOREGROUND_INTENSITY = 0x0008;
constexpr WORD BACKGROUND_BLUE = 0x0010;
constexpr WORD BACKGROUND_GREEN = 0x0020;
constexpr WORD BACKGROUND_RED = 0x0040;
constexpr WORD BACKGROUND_INTENSITY = 0x0080;

struct COORD {
  SHORT X;
  SHORT Y;
};

struct SMALL_RECT {
  SHORT Left;
  SHORT Top;
  SHORT Right;
  SHORT Bottom;
};

struct CONSOLE_SCREEN_BUFFER_INFO {
  COORD dwSize;
  COORD dwCursorPosition;
  WORD wAttributes;
  SMALL_RECT srWindow;
  COORD dwMaximumWindowSize;
};

HANDLE GetStdHandle(DWORD std_handle);
BOOL GetConsoleScreenBufferInfo(HANDLE console, CONSOLE_SCREEN_BUFFER_INFO* info);
BOOL SetConsoleTextAttribute(HANDLE console, WORD attributes);
int wvsprintfA(LPSTR out, LPCSTR format, va_list args);

// Console input and the console's processes (see console.cpp). A terminal is the
// console: its line editing and echo are the input modes below. A process in the
// background of its terminal may not change the terminal's modes or read it (doing so
// would stop it by SIGTTOU or SIGTTIN): SetConsoleMode and ReadConsoleA fail there.
constexpr DWORD ENABLE_PROCESSED_INPUT = 0x1;
constexpr DWORD ENABLE_LINE_INPUT = 0x2;
constexpr DWORD ENABLE_ECHO_INPUT = 0x4;
BOOL GetConsoleMode(HANDLE console, LPDWORD mode);
BOOL SetConsoleMode(HANDLE console, DWORD mode);
BOOL ReadConsoleA(HANDLE console, LPVOID buffer, DWORD chars_to_read, LPDWORD chars_read,
                  LPVOID input_control);
BOOL FlushConsoleInputBuffer(HANDLE console);
// The processes attached to the console: the terminal's session. 1 (this process
// alone) when this process leads the session of its controlling terminal, as a program
// started by a terminal window of its own does; 0 without a controlling terminal.
DWORD GetConsoleProcessList(LPDWORD process_list, DWORD process_count);

// The process's error mode (see console.cpp). There are no error dialogs here; the
// mode is kept and given back as Windows does.
constexpr UINT SEM_FAILCRITICALERRORS = 0x0001;
constexpr UINT SEM_NOGPFAULTERRORBOX = 0x0002;
constexpr UINT SEM_NOOPENFILEERRORBOX = 0x8000;
UINT SetErrorMode(UINT mode);
UINT GetErrorMode();

// Named objects and file attributes (see objects.cpp).
// A named mutex is a lock file in /run/lock, held with flock() for as long as a handle
// of it stays open; an open of a name whose lock another handle holds returns a handle
// with ERROR_ALREADY_EXISTS, as Windows does for an existing mutex. A lock file that is
// there but cannot be opened or is no regular file gives null with ERROR_ACCESS_DENIED,
// as Windows does for a mutex that exists without rights for the caller; null with
// another error when none can be made. Only named mutexes, without initial ownership,
// are modelled.
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initial_owner, LPCSTR name);

// As on Windows, a symbolic link answers for itself, not for what it points to:
// FILE_ATTRIBUTE_REPARSE_POINT, with FILE_ATTRIBUTE_DIRECTORY when it leads to a folder.
// What is neither a file nor a folder (a FIFO, a device node, a socket) answers
// FILE_ATTRIBUTE_DEVICE, as Windows does for the devices it shows as names.
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_DEVICE = 0x40;
constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x400;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
DWORD GetFileAttributesA(LPCSTR file_name);

// Which file a handle reaches (see files.cpp): the volume's serial and the file's
// index together name one file, whatever the names it is reached by. Only those and
// the attributes, size and link count are modelled; the times are zero.
struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};
struct BY_HANDLE_FILE_INFORMATION {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD dwVolumeSerialNumber;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD nNumberOfLinks;
  DWORD nFileIndexHigh;
  DWORD nFileIndexLow;
};
BOOL GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION* information);

// Beyond Win32: the drive's volume itself (see volume.cpp; on Windows, volume.cpp of the
// win32 folder).
// The folder that holds the root of drive `letter`, where the system keeps drives as
// folders: its length, with the zero-terminated text in out, or 0 where there is none
// (on Windows a drive is only its letter) or it does not fit.
DWORD drive_root_folder(char letter, LPSTR out, DWORD out_size);
// Takes a lock on the volume of drive `letter` that no other process can hold at the
// same time, whatever its user, environment or view of the file system, and that ends
// with *lock's handle or the process. ERROR_SUCCESS with *lock set; ERROR_LOCK_VIOLATION
// when another process holds it; ERROR_NOT_SUPPORTED where the system or the volume's
// file system offers no such lock; another error when the volume cannot be reached.
DWORD lock_drive_volume(char letter, HANDLE* lock);

// Beyond Win32 (see processors.cpp): how many processors this process may run on, its
// CPU affinity counted (taskset, a cpuset, a job object); 0 when the system cannot say.
DWORD usable_processor_count();

// Beyond Win32: the user's own files (the image, its other names, the report) by UTF-8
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
