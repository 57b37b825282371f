// Errors, named mutexes and file attributes on POSIX.
//
// A named mutex guards a resource shared by processes, such as a device that only one
// dump may use at a time. Its lock file lives in the system's folder for lock files
// (/run/lock, else the temporary folder), never on a drive it might guard. The file is
// opened for reading only, never written, and never followed through a symbolic link.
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

bool is_writable_folder(const char* folder) {
  struct stat st {};
  return ::stat(folder, &st) == 0 && S_ISDIR(st.st_mode) && ::access(folder, W_OK) == 0;
}

std::string lock_folder() {
  if (is_writable_folder("/run/lock")) return "/run/lock";
  const char* tmp = std::getenv("TMPDIR");
  return tmp != nullptr && tmp[0] == '/' && is_writable_folder(tmp) ? tmp : "/tmp";
}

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

}  // namespace

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES /*attributes*/, BOOL /*initial_owner*/, LPCSTR name) {
  if (name == nullptr || name[0] == '\0') {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  const std::string path = lock_folder() + "/" + lock_file_name(name);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    SetLastError(msxdump::posix::error_code(errno, path));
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
  const auto path = msxdump::posix::native_path(file_name);
  struct stat st {};
  if (!path || path->empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
  }
  if (::stat(path->c_str(), &st) != 0) {
    SetLastError(msxdump::posix::error_code(errno, *path));
    return INVALID_FILE_ATTRIBUTES;
  }
  SetLastError(0);
  DWORD attributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
  return attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
}
