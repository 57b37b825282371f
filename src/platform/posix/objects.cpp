// Named mutexes and file attributes on POSIX (the thread's last error is last_error.cpp's).
//
// A named mutex guards a resource shared by processes. Its lock file lives in /run/lock,
// the one folder for lock files that every user and every session shares; never in a
// per-user or per-session temporary folder, where two runs would hold two different
// locks. Where /run/lock cannot hold a new lock file, no mutex is made.
//
// /run/lock is writable by anyone, so whatever is found at a lock path may have been put
// there by another user: it is opened without following a symbolic link, without
// blocking on a FIFO, for reading only (never written), and must be a regular file. A
// lock file that is there but cannot be used, whoever made it, counts as held: the name
// then answers as a Windows mutex that exists but that the caller may not open. An
// existing file is never opened with O_CREAT, which the kernel may refuse for another
// user's file in a sticky folder (fs.protected_regular) even to root; and a new one is
// made readable by everyone whatever the umask, so that other users can take its lock.
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "handles.h"
#include "last_error.h"
#include "paths.h"
#include "platform/api.h"

namespace {

constexpr char kLockFolder[] = "/run/lock";

// "Global\msxdump-device-1234ABCD" -> "msxdump-device-1234ABCD.lock": the namespace prefix
// goes, and anything but letters, digits, '-', '_' and '.' becomes '_'.
std::string lock_file_name(const char* name) {
  std::string text(name);
  for (const char* prefix : {"Global\\", "Local\\"}) {
    if (text.rfind(prefix, 0) == 0) text.erase(0, std::string(prefix).size());
  }
  for (char& c : text) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '.';
    if (!plain) c = '_';
  }
  return text + ".lock";
}

constexpr int kOpenFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

// A descriptor of the lock file, or -1 with the Win32 error: ERROR_ACCESS_DENIED for a
// file that is there but unusable.
int open_lock_file(const std::string& path, DWORD& error) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    int fd = ::open(path.c_str(), kOpenFlags);
    bool made = false;
    if (fd < 0 && errno == ENOENT) {
      fd = ::open(path.c_str(), kOpenFlags | O_CREAT | O_EXCL, 0444);
      if (fd < 0 && errno == EEXIST) continue;  // made by another run meanwhile
      if (fd < 0) {
        // No lock file can be made here: no mutex, which is not the same as a held one.
        error = errno == EACCES || errno == EPERM ? ERROR_WRITE_PROTECT
                                                  : msxdump::posix::error_code(errno, path);
        return -1;
      }
      made = true;
    }
    if (fd < 0) {
      error = ERROR_ACCESS_DENIED;  // a file we may not open, a symbolic link, ...
      return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      error = ERROR_ACCESS_DENIED;  // a FIFO, a device, a folder: nothing to lock
      return -1;
    }
    if (made) ::fchmod(fd, 0444);  // the umask must not keep other users out
    return fd;
  }
  error = ERROR_ACCESS_DENIED;
  return -1;
}

}  // namespace

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES /*attributes*/, BOOL /*initial_owner*/, LPCSTR name) {
  if (name == nullptr || name[0] == '\0') {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  const std::string path = std::string(kLockFolder) + "/" + lock_file_name(name);
  DWORD error = ERROR_SUCCESS;
  const int fd = open_lock_file(path, error);
  if (fd < 0) {
    SetLastError(error);
    return nullptr;
  }
  // The lock belongs to this open of the file: a second open, in this process or
  // another, finds it taken until the first handle is closed or its process ends.
  SetLastError(0);
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) {
      SetLastError(msxdump::posix::error_code(errno, path));
      ::close(fd);
      return nullptr;
    }
    SetLastError(ERROR_ALREADY_EXISTS);
    break;
  }
  return msxdump::posix::fd_handle(fd);
}

DWORD GetFileAttributesA(LPCSTR file_name) {
  DWORD path_error = ERROR_PATH_NOT_FOUND;
  const auto path = msxdump::posix::native_path(file_name, &path_error);
  struct stat st {};
  if (!path || path->empty()) {
    SetLastError(path_error);
    return INVALID_FILE_ATTRIBUTES;
  }
  if (::lstat(path->c_str(), &st) != 0) {
    SetLastError(msxdump::posix::error_code(errno, *path));
    return INVALID_FILE_ATTRIBUTES;
  }
  SetLastError(0);
  if (S_ISLNK(st.st_mode)) {
    struct stat target {};
    const bool folder = ::stat(path->c_str(), &target) == 0 && S_ISDIR(target.st_mode);
    return FILE_ATTRIBUTE_REPARSE_POINT | (folder ? FILE_ATTRIBUTE_DIRECTORY : 0);
  }
  if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) return FILE_ATTRIBUTE_DEVICE;
  DWORD attributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
  return attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
}
