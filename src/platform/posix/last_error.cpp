// The Win32 last error on POSIX: one value per thread, set by the calls that fail and
// by those that Win32 documents as setting it on success.
#include "last_error.h"

#include <sys/stat.h>

#include <cerrno>

namespace {

thread_local DWORD g_last_error = ERROR_SUCCESS;

// Whether the folder that would hold `path` exists.
bool parent_folder_exists(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return true;  // the current folder
  const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  struct stat st {};
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

DWORD GetLastError() { return g_last_error; }

void SetLastError(DWORD error_code) { g_last_error = error_code; }

namespace msxdump::posix {

DWORD error_code(int error, const std::string& path) {
  switch (error) {
    case ENOENT:
      return path.empty() || parent_folder_exists(path) ? ERROR_FILE_NOT_FOUND
                                                          : ERROR_PATH_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case ELOOP:
      return ERROR_CANT_RESOLVE_FILENAME;
    case EACCES:
    case EPERM:
    case EISDIR:
      return ERROR_ACCESS_DENIED;
    case EROFS:
      return ERROR_WRITE_PROTECT;
    case EEXIST:
      return ERROR_FILE_EXISTS;
    case ENOTEMPTY:
      return ERROR_DIR_NOT_EMPTY;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    case EXDEV:
      return ERROR_NOT_SAME_DEVICE;
    case ETXTBSY:
    case EBUSY:
      return ERROR_SHARING_VIOLATION;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case ENOSPC:
#if defined(EDQUOT)
    case EDQUOT:
#endif
      return ERROR_DISK_FULL;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case EPIPE:
      return ERROR_NO_DATA;
    case ENOTCONN:  // a FUSE volume whose server has gone
    case ENODEV:
      return ERROR_NOT_READY;
    default:
      return ERROR_GEN_FAILURE;  // EIO and the like: the device or medium failed
  }
}

BOOL fail(DWORD code) {
  g_last_error = code;
  return FALSE;
}

BOOL fail_errno(int error, const std::string& path) { return fail(error_code(error, path)); }

}  // namespace msxdump::posix
