// The user's files by UTF-8 path on POSIX: a path is bytes already, so these are the
// ANSI calls of this layer; a terminal takes UTF-8 text as it is.
#include <cstring>

#include "platform/api.h"

HANDLE create_user_file(LPCSTR path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
  return CreateFileA(path, access, share, nullptr, disposition, flags, nullptr);
}

BOOL move_user_file(LPCSTR from, LPCSTR to, DWORD flags) { return MoveFileExA(from, to, flags); }

BOOL delete_user_file(LPCSTR path) { return DeleteFileA(path); }

DWORD user_file_attributes(LPCSTR path) { return GetFileAttributesA(path); }

DWORD full_user_path(LPCSTR path, LPSTR out, DWORD out_size) {
  return GetFullPathNameA(path, out_size, out, nullptr);
}

DWORD documents_folder(LPSTR out, DWORD out_size) {
  char folder[MAX_PATH] = {};
  if (out == nullptr || out_size == 0 ||
      SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, folder) != S_OK)
    return 0;
  const std::size_t length = std::strlen(folder);
  if (length >= out_size) return 0;
  std::memcpy(out, folder, length + 1);
  return static_cast<DWORD>(length);
}

BOOL write_console_utf8(HANDLE /*handle*/, LPCSTR /*text*/, DWORD /*length*/) { return FALSE; }
