// The user's files by UTF-8 path on Windows: the wide calls, with WOW64's file-system
// redirection off around each, and text shown on a console through its wide write.
#include <algorithm>
#include <string>

#include "platform/api.h"

namespace {

// Empty for a path that is no UTF-8 (or is empty): such a path names no file.
std::wstring to_wide(LPCSTR text, DWORD length, DWORD flags) {
  if (text == nullptr || length == 0) return {};
  const int size = MultiByteToWideChar(CP_UTF8, flags, text, static_cast<int>(length), nullptr, 0);
  if (size <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, flags, text, static_cast<int>(length), wide.data(), size);
  return wide;
}

std::wstring wide_path(LPCSTR path) {
  const std::wstring wide = path != nullptr ? to_wide(path, lstrlenA(path), MB_ERR_INVALID_CHARS) : std::wstring();
  if (wide.empty()) SetLastError(ERROR_INVALID_NAME);
  return wide;
}

// UTF-8 of wide text into out: its length, or 0 when it does not fit.
DWORD to_utf8(const wchar_t* text, int length, LPSTR out, DWORD out_size) {
  if (out == nullptr || out_size == 0) return 0;
  out[0] = '\0';
  const int size = length > 0 ? WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr) : 0;
  if (size <= 0 || static_cast<DWORD>(size) >= out_size) return 0;
  WideCharToMultiByte(CP_UTF8, 0, text, length, out, size, nullptr, nullptr);
  out[size] = '\0';
  return static_cast<DWORD>(size);
}

// A 32-bit program on 64-bit Windows has System32 quietly turned into SysWOW64: a save
// "in C:\Windows\System32" would land elsewhere while the program said where it saved.
// Redirection is off only around our own file calls, never while a DLL may be loaded.
// Where there is no WOW64 (a 64-bit program, 32-bit Windows) the call fails and
// nothing changes.
class RedirectionOff {
 public:
  RedirectionOff() : off_(Wow64DisableWow64FsRedirection(&old_) != FALSE) {}
  ~RedirectionOff() {
    if (off_) {
      const DWORD error = GetLastError();
      Wow64RevertWow64FsRedirection(old_);
      SetLastError(error);
    }
  }
  RedirectionOff(const RedirectionOff&) = delete;
  RedirectionOff& operator=(const RedirectionOff&) = delete;

 private:
  PVOID old_ = nullptr;
  bool off_;
};

}  // namespace

HANDLE create_user_file(LPCSTR path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
  const std::wstring wide = wide_path(path);
  if (wide.empty()) return INVALID_HANDLE_VALUE;
  const RedirectionOff off;
  return CreateFileW(wide.c_str(), access, share, nullptr, disposition, flags, nullptr);
}

BOOL move_user_file(LPCSTR from, LPCSTR to, DWORD flags) {
  const std::wstring wide_from = wide_path(from);
  if (wide_from.empty()) return FALSE;
  const std::wstring wide_to = wide_path(to);
  if (wide_to.empty()) return FALSE;
  const RedirectionOff off;
  return MoveFileExW(wide_from.c_str(), wide_to.c_str(), flags);
}

BOOL delete_user_file(LPCSTR path) {
  const std::wstring wide = wide_path(path);
  if (wide.empty()) return FALSE;
  const RedirectionOff off;
  return DeleteFileW(wide.c_str());
}

HANDLE find_first_user_file(LPCSTR pattern, WIN32_FIND_DATAW* found) {
  const std::wstring wide = wide_path(pattern);
  if (wide.empty()) return INVALID_HANDLE_VALUE;
  const RedirectionOff off;
  return FindFirstFileW(wide.c_str(), found);
}

DWORD user_file_attributes(LPCSTR path) {
  const std::wstring wide = wide_path(path);
  if (wide.empty()) return INVALID_FILE_ATTRIBUTES;
  const RedirectionOff off;
  return GetFileAttributesW(wide.c_str());
}

DWORD full_user_path(LPCSTR path, LPSTR out, DWORD out_size) {
  const std::wstring wide = wide_path(path);
  if (wide.empty()) return 0;
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return 0;
    if (length < full.size()) {
      const int size = WideCharToMultiByte(CP_UTF8, 0, full.data(), static_cast<int>(length), nullptr, 0,
                                           nullptr, nullptr);
      if (size <= 0) return 0;
      if (out == nullptr || static_cast<DWORD>(size) >= out_size) return static_cast<DWORD>(size) + 1;
      return to_utf8(full.data(), static_cast<int>(length), out, out_size);
    }
    full.resize(length);
  }
}

DWORD documents_folder(LPSTR out, DWORD out_size) {
  wchar_t folder[MAX_PATH] = {};
  if (SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, folder) != S_OK) return 0;
  return to_utf8(folder, lstrlenW(folder), out, out_size);
}

BOOL write_console_utf8(HANDLE handle, LPCSTR text, DWORD length) {
  DWORD mode = 0;
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) return FALSE;
  // Text to be shown: an invalid sequence shows as U+FFFD rather than losing the line.
  const std::wstring wide = to_wide(text, length, 0);
  // A console takes only so much in one call; never split a surrogate pair.
  constexpr std::size_t kPiece = 8192;
  for (std::size_t at = 0; at < wide.size();) {
    std::size_t piece = std::min(kPiece, wide.size() - at);
    if (piece < wide.size() - at && IS_HIGH_SURROGATE(wide[at + piece - 1])) --piece;
    DWORD written = 0;
    if (!WriteConsoleW(handle, wide.data() + at, static_cast<DWORD>(piece), &written, nullptr) || written == 0)
      break;
    at += written;
  }
  return TRUE;
}

namespace {

// The path with its \\?\ form taken off ("\\?\C:\x" -> "C:\x", "\\?\UNC\s\x" ->
// "\\s\x") and '/' as '\'. long_form tells whether it had the form, which lifts the
// limit of MAX_PATH.
std::wstring plain_wide_path(LPCSTR path, bool* long_form) {
  std::wstring wide = wide_path(path);
  bool had = false;
  for (wchar_t& c : wide) c = c == L'/' ? L'\\' : c;
  if (wide.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    wide = L"\\" + wide.substr(7);
    had = true;
  } else if (wide.rfind(L"\\\\?\\", 0) == 0 || wide.rfind(L"\\??\\", 0) == 0) {
    wide = wide.substr(4);
    had = true;
  }
  if (long_form != nullptr) *long_form = had;
  return wide;
}

std::wstring full_wide(const std::wstring& path) {
  if (path.empty()) return {};
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return {};
    if (length < full.size()) return full.substr(0, length);
    full.resize(length);
  }
}

// Whether this process may pass paths beyond MAX_PATH: its manifest says so and the
// system has long paths enabled (Windows 10 1607 and later).
bool long_paths_enabled() {
  using Query = BOOLEAN(WINAPI*)();
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (ntdll == nullptr) return false;
  const auto query = reinterpret_cast<Query>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlAreLongPathsEnabled")));
  return query != nullptr && query() != FALSE;
}

}  // namespace

DWORD user_file_kind(LPCSTR path, BOOL follow) {
  const std::wstring wide = wide_path(path);
  if (wide.empty()) return USER_FILE_UNKNOWN;
  const RedirectionOff off;
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? USER_FILE_MISSING : USER_FILE_UNKNOWN;
  }
  SetLastError(ERROR_SUCCESS);
  const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && !follow;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return link ? USER_FILE_LINK : USER_FILE_FOLDER;
  if (link) return USER_FILE_LINK;
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return USER_FILE_CHARACTER_DEVICE;
  return USER_FILE_REGULAR;
}

BOOL user_name_limits(LPCSTR path, DWORD* name_length, DWORD* longest_name, DWORD* path_length,
                      DWORD* longest_path) {
  bool long_form = false;
  const std::wstring plain = plain_wide_path(path, &long_form);
  if (plain.empty()) return FALSE;
  const std::wstring full = full_wide(plain);
  if (full.empty()) return FALSE;
  const auto last = full.find_last_of(L'\\');
  const std::wstring name = last == std::wstring::npos ? full : full.substr(last + 1);
  // The folder's own volume says its longest name, asked through a handle of the folder:
  // asking by the volume's root would open the volume itself.
  DWORD longest = 255;
  if (last != std::wstring::npos) {
    const std::wstring folder = full.substr(0, last + 1);
    const RedirectionOff off;
    HANDLE handle = CreateFileW(folder.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      DWORD component = 0;
      if (GetVolumeInformationByHandleW(handle, nullptr, 0, nullptr, &component, nullptr, nullptr, 0) && component > 0)
        longest = component;
      CloseHandle(handle);
    }
  }
  *name_length = static_cast<DWORD>(name.size());
  *longest_name = longest;
  *path_length = static_cast<DWORD>(full.size());
  *longest_path = long_form || long_paths_enabled() ? 32767 - 5 : MAX_PATH - 1;
  return TRUE;
}

DWORD user_path_key(LPCSTR path, LPSTR out, DWORD out_size) {
  const std::wstring full = full_wide(plain_wide_path(path, nullptr));
  if (full.empty()) return 0;
  // Short names are expanded in the deepest part of the path that exists.
  std::wstring head = full, rest;
  std::wstring key;
  {
    const RedirectionOff off;
    for (;;) {
      const DWORD size = GetLongPathNameW(head.c_str(), nullptr, 0);
      if (size > 0) {
        std::wstring expanded(size, L'\0');
        const DWORD length = GetLongPathNameW(head.c_str(), expanded.data(), size);
        if (length > 0 && length < size) {
          key = expanded.substr(0, length) + rest;
          break;
        }
      }
      const auto last = head.find_last_of(L'\\');
      if (last == std::wstring::npos || last + 1 >= head.size() || last < 3) {
        key = full;
        break;
      }
      rest = head.substr(last) + rest;
      head = head.substr(0, last);
    }
  }
  // NTFS compares names by upper case over all of Unicode, as the invariant locale maps it.
  std::wstring folded(key.size() * 2 + 2, L'\0');
  const int length = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, key.c_str(), static_cast<int>(key.size()),
                                   folded.data(), static_cast<int>(folded.size()), nullptr, nullptr, 0);
  if (length > 0) key = folded.substr(0, static_cast<std::size_t>(length));
  const int size = WideCharToMultiByte(CP_UTF8, 0, key.data(), static_cast<int>(key.size()), nullptr, 0, nullptr,
                                       nullptr);
  if (size <= 0) return 0;
  if (out == nullptr || static_cast<DWORD>(size) >= out_size) return static_cast<DWORD>(size) + 1;
  return to_utf8(key.data(), static_cast<int>(key.size()), out, out_size);
}
