// The platform calls beyond Win32 on POSIX: a drive's folder, and a lock on the drive's
// volume itself.
//
// The lock is flock() on a descriptor of the volume's root folder. Every process that
// can reach the device reaches that folder, whatever its user, umask, environment or
// mount namespace, and two paths to one volume lead to the same folder; nothing is
// written for it and nothing is left behind. The lock belongs to this open of the
// folder and ends with its handle or the process.
#include <sys/file.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "drives.h"
#include "handles.h"
#include "last_error.h"
#include "paths.h"
#include "platform/api.h"

DWORD drive_root_folder(char letter, LPSTR out, DWORD out_size) {
  if (out != nullptr && out_size > 0) out[0] = '\0';
  const auto drive = msxdump::posix::find_drive(letter);
  if (!drive || out == nullptr || drive->directory.size() >= out_size) return 0;
  std::memcpy(out, drive->directory.c_str(), drive->directory.size() + 1);
  return static_cast<DWORD>(drive->directory.size());
}

DWORD lock_drive_volume(char letter, HANDLE* lock) {
  if (lock == nullptr) return ERROR_INVALID_PARAMETER;
  *lock = nullptr;
  DWORD error = ERROR_PATH_NOT_FOUND;
  const char root[3] = {letter, ':', '\0'};
  const auto folder = msxdump::posix::native_path(root, &error);
  if (!folder) return error;
  const int fd = ::open(folder->c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return msxdump::posix::error_code(errno, *folder);
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int failure = errno;
    if (failure == EINTR) continue;
    ::close(fd);
    if (failure == EWOULDBLOCK) return ERROR_LOCK_VIOLATION;
    // ENOLCK, EOPNOTSUPP, EINVAL, EBADF (NFS maps flock onto write locks): the file
    // system keeps no such lock.
    if (failure == ENOLCK || failure == EOPNOTSUPP || failure == EINVAL || failure == EBADF)
      return ERROR_NOT_SUPPORTED;
    return msxdump::posix::error_code(failure, *folder);
  }
  *lock = msxdump::posix::fd_handle(fd);
  return ERROR_SUCCESS;
}
