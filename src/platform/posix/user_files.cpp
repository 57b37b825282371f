// The user's files by UTF-8 path on POSIX: a path is bytes already, so these are the
// ANSI calls of this layer; a terminal takes UTF-8 text as it is.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "last_error.h"
#include "paths.h"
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

namespace {

// The folder part of a native path ("." for a name in the current folder) and its last part.
void split_path(const std::string& path, std::string& folder, std::string& name) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) {
    folder = ".";
    name = path;
  } else {
    folder = slash == 0 ? "/" : path.substr(0, slash);
    name = path.substr(slash + 1);
  }
}

}  // namespace

DWORD user_file_kind(LPCSTR path, BOOL follow) {
  DWORD error = ERROR_PATH_NOT_FOUND;
  const auto native = msxdump::posix::native_path(path, &error);
  if (!native || native->empty()) {
    SetLastError(error);
    return USER_FILE_UNKNOWN;
  }
  struct stat st {};
  if ((follow ? ::stat(native->c_str(), &st) : ::lstat(native->c_str(), &st)) != 0) {
    const int cause = errno;
    SetLastError(msxdump::posix::error_code(cause, *native));
    return cause == ENOENT ? USER_FILE_MISSING : USER_FILE_UNKNOWN;
  }
  SetLastError(ERROR_SUCCESS);
  if (S_ISREG(st.st_mode)) return USER_FILE_REGULAR;
  if (S_ISDIR(st.st_mode)) return USER_FILE_FOLDER;
  if (S_ISLNK(st.st_mode)) return USER_FILE_LINK;
  if (S_ISFIFO(st.st_mode)) return USER_FILE_FIFO;
  if (S_ISCHR(st.st_mode)) return USER_FILE_CHARACTER_DEVICE;
  if (S_ISBLK(st.st_mode)) return USER_FILE_BLOCK_DEVICE;
  if (S_ISSOCK(st.st_mode)) return USER_FILE_SOCKET;
  return USER_FILE_OTHER;
}

BOOL user_name_limits(LPCSTR path, DWORD* name_length, DWORD* longest_name, DWORD* path_length,
                      DWORD* longest_path) {
  DWORD error = ERROR_PATH_NOT_FOUND;
  const auto native = msxdump::posix::native_path(path, &error);
  if (!native || native->empty()) {
    SetLastError(error);
    return FALSE;
  }
  std::string folder, name;
  split_path(*native, folder, name);
  // A folder that cannot be asked (missing, say) takes the common limit; the caller
  // finds it missing on its own.
  errno = 0;
  const long name_max = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  *name_length = static_cast<DWORD>(name.size());
  *longest_name = name_max > 0 ? static_cast<DWORD>(name_max) : 255;
  *path_length = static_cast<DWORD>(native->size());
  *longest_path = PATH_MAX - 1;  // the terminating zero counts against PATH_MAX
  return TRUE;
}

DWORD user_path_key(LPCSTR path, LPSTR out, DWORD out_size) {
  DWORD error = ERROR_PATH_NOT_FOUND;
  const auto native = msxdump::posix::native_path(path, &error);
  if (!native || native->empty()) {
    SetLastError(error);
    return 0;
  }
  // The deepest folder of the path that exists is resolved by the system; what lies
  // below it is worked out from the text ("." dropped, ".." taken back).
  std::vector<std::string> rest;
  std::string head = *native;
  std::string resolved;
  for (;;) {
    std::string folder, name;
    split_path(head, folder, name);
    if (char* real = ::realpath(folder.c_str(), nullptr)) {
      resolved = real;
      std::free(real);
      rest.push_back(name);
      break;
    }
    if (folder == head || folder == "/" || folder == ".") {
      rest.push_back(name);
      resolved = folder == "/" ? "/" : "";
      break;
    }
    rest.push_back(name);
    head = folder;
  }
  std::vector<std::string> parts;
  for (std::size_t at = 0, next; at <= resolved.size(); at = next + 1) {
    next = resolved.find('/', at);
    if (next == std::string::npos) next = resolved.size();
    if (next > at) parts.push_back(resolved.substr(at, next - at));
  }
  for (auto part = rest.rbegin(); part != rest.rend(); ++part) {
    if (part->empty() || *part == ".") continue;
    if (*part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else {
      parts.push_back(*part);
    }
  }
  std::string key;
  for (const std::string& part : parts) key += "/" + part;
  if (key.empty()) key = "/";
  if (out == nullptr || key.size() >= out_size) return static_cast<DWORD>(key.size() + 1);
  std::memcpy(out, key.c_str(), key.size() + 1);
  return static_cast<DWORD>(key.size());
}
