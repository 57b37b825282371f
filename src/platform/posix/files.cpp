// The Win32 file calls on POSIX, with Win32's results and last-error codes.
//
// Share modes follow Windows' rule: an open succeeds only if its access is allowed by
// the share mode of every handle open on the file and its own share mode allows the
// access of each of them. The handles' rights live as open file description locks on
// bytes far beyond any data (share_modes.cpp): locks held per handle, seen across
// processes, dropped by the handle's last close, never by another descriptor's. An open
// takes its marks before it looks for conflicting ones, so of two conflicting opens at
// least one is refused; a guard lock held meanwhile keeps them from both being refused.
// A file system without lock support opens the file unlocked: nothing can be enforced
// there, and the opens then behave as if every handle shared everything.
//
// A refused open changes nothing: CREATE_ALWAYS and TRUNCATE_EXISTING truncate only
// once the share mode is granted, and a file that the open itself created is removed.
// A file without write permission is read-only, as a file with the read-only
// attribute is on Windows: no write access, truncation, replacement or deletion, even
// for root. A file that the open itself creates is never read-only, as on Windows,
// whatever the umask: it is writable through the creating handle, and it keeps its
// owner's write permission, so that the next open of it is not refused either.
//
// A write to a pipe or socket whose reader has gone raises SIGPIPE, whose default
// action ends the process; Win32's WriteFile only fails. WriteFile holds the signal off
// for its write and takes back the one that the write raised.
//
// FILE_FLAG_NO_BUFFERING: O_DIRECT (F_NOCACHE on macOS). A file system that refuses
// O_DIRECT (tmpfs, for one) gets an ordinary open whose cached pages are dropped
// before the caller reads, so the read still fetches from the file system. A medium
// that refuses one direct read (a length below its sector size) has that read done
// the same way.
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "handles.h"
#include "last_error.h"
#include "offsets.h"
#include "paths.h"
#include "platform/api.h"
#include "share_modes.h"

using msxdump::posix::fail;
using msxdump::posix::fail_errno;
using msxdump::posix::fd_handle;
using msxdump::posix::handle_fd;

namespace {

int access_flags(DWORD access) {
  const bool read = (access & GENERIC_READ) != 0;
  const bool write = (access & GENERIC_WRITE) != 0;
  return O_CLOEXEC | (read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY);
}

int open_uncached(const std::string& path, int flags) {
#if defined(O_DIRECT)
  const int fd = ::open(path.c_str(), flags | O_DIRECT, 0666);
  if (fd >= 0 || errno != EINVAL) return fd;
#endif
  const int plain = ::open(path.c_str(), flags, 0666);
  if (plain < 0) return plain;
#if defined(F_NOCACHE)
  ::fcntl(plain, F_NOCACHE, 1);
#elif defined(POSIX_FADV_DONTNEED)
  ::posix_fadvise(plain, 0, 0, POSIX_FADV_DONTNEED);
#endif
  return plain;
}

// Clears O_DIRECT on a descriptor whose medium refused a direct transfer, after
// dropping the file's cached pages, so that the ordinary retry still reads the medium.
// False when the descriptor was not direct: the refusal then has another cause.
bool leave_direct_io(int fd) {
#if defined(O_DIRECT)
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_DIRECT) == 0) return false;
#if defined(POSIX_FADV_DONTNEED)
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
#endif
  return ::fcntl(fd, F_SETFL, flags & ~O_DIRECT) == 0;
#else
  (void)fd;
  return false;
#endif
}

// The type and permissions of an open file in st.st_mode. Neither changes while the
// file is open, so on Linux they come from the attributes that the open itself
// fetched: on a device drive a fresh query is a round trip to the device.
bool file_mode(int fd, struct stat& st) {
#if defined(__linux__) && defined(AT_STATX_DONT_SYNC) && defined(STATX_TYPE)
  struct statx sx {};
  if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_TYPE | STATX_MODE, &sx) == 0 &&
      (sx.stx_mask & (STATX_TYPE | STATX_MODE)) == (STATX_TYPE | STATX_MODE)) {
    st.st_mode = sx.stx_mode;
    return true;
  }
#endif
  return ::fstat(fd, &st) == 0;
}

// Read-only as Windows' attribute: nobody may write, not even the owner or root.
bool read_only(const struct stat& st) { return S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0; }

// Empties the open file. A handle without write access truncates through a second
// descriptor of the same file.
bool truncate_open_file(int fd, DWORD access, const std::string& path) {
  if ((access & GENERIC_WRITE) != 0) return ::ftruncate(fd, 0) == 0;
  const int writer = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  if (writer < 0) return false;
  struct stat ours {};
  struct stat theirs {};
  const bool same = ::fstat(fd, &ours) == 0 && ::fstat(writer, &theirs) == 0 &&
                    ours.st_dev == theirs.st_dev && ours.st_ino == theirs.st_ino;
  const bool done = same && ::ftruncate(writer, 0) == 0;
  if (!same) errno = EBUSY;  // the name was moved to another file meanwhile
  ::close(writer);
  return done;
}

// A new file for an uncached handle is made by an ordinary open and turned direct
// afterwards: an O_DIRECT open that the file system refuses may have made the file
// already, and the retry would then find it there.
int create_uncached(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) return fd;
#if defined(O_DIRECT)
  const int status = ::fcntl(fd, F_GETFL);
  if (status >= 0 && ::fcntl(fd, F_SETFL, status | O_DIRECT) == 0) return fd;
#endif
#if defined(F_NOCACHE)
  ::fcntl(fd, F_NOCACHE, 1);
#endif
  return fd;  // a new file has no cached pages to drop
}

// Opens an existing file, or creates it when the disposition allows; `created` tells
// which happened.
int open_file(const std::string& path, int flags, DWORD disposition, bool direct, bool& created) {
  // O_NONBLOCK: an open of a FIFO without a writer (or reader) returns at once instead
  // of waiting for one, as an open on Windows never waits; it is cleared again after the
  // open, so that reads and writes wait as they always did.
  const auto open_once = [&](int extra) {
    const int fd = !direct                 ? ::open(path.c_str(), flags | extra | O_NONBLOCK, 0666)
                   : (extra & O_CREAT) != 0 ? create_uncached(path, flags | extra | O_NONBLOCK)
                                            : open_uncached(path, flags | O_NONBLOCK);
    if (fd >= 0) {
      const int status = ::fcntl(fd, F_GETFL);
      if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    }
    return fd;
  };
  created = false;
  if (disposition == CREATE_NEW) {
    const int fd = open_once(O_CREAT | O_EXCL);
    created = fd >= 0;
    return fd;
  }
  if (disposition != CREATE_ALWAYS && disposition != OPEN_ALWAYS) return open_once(0);
  for (int attempt = 0; attempt < 8; ++attempt) {
    const int fd = open_once(0);
    if (fd >= 0 || errno != ENOENT) return fd;
    // O_EXCL tells us that this open made the file; one that appeared meanwhile is
    // opened as an existing file on the next round.
    const int made = open_once(O_CREAT | O_EXCL);
    if (made >= 0) {
      created = true;
      return made;
    }
    if (errno != EEXIST) return made;
  }
  // A name that is both missing and present is a symbolic link to nowhere: it is
  // followed, as an ordinary create would.
  return open_once(O_CREAT);
}

// Why a descriptor refused a transfer: a valid descriptor opened without the right
// is ERROR_ACCESS_DENIED, as on Windows.
DWORD transfer_error(int fd, int error) {
  if (error == EBADF && ::fcntl(fd, F_GETFD) >= 0) return ERROR_ACCESS_DENIED;
  return msxdump::posix::error_code(error);
}

// Blocks SIGPIPE in the calling thread for its lifetime. A SIGPIPE that a write raised
// meanwhile is taken back before the old mask returns, unless one was pending already.
class PipeSignalHold {
 public:
  PipeSignalHold() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &saved_);
    sigset_t pending;
    sigpending(&pending);
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
  }
  ~PipeSignalHold() {
    sigset_t pending;
    sigpending(&pending);
    if (!was_pending_ && sigismember(&pending, SIGPIPE) == 1) {
      int taken = 0;
      sigwait(&pipe_, &taken);
    }
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
  }
  PipeSignalHold(const PipeSignalHold&) = delete;
  PipeSignalHold& operator=(const PipeSignalHold&) = delete;

 private:
  sigset_t pipe_{};
  sigset_t saved_{};
  bool was_pending_ = false;
};

// A descriptor for the share checks of a delete or a rename: -1 when the file cannot
// be opened for them (a folder, a socket, no read permission); those are not checked.
int open_for_share_check(const std::string& path) {
  return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
}

}  // namespace

HANDLE CreateFileA(LPCSTR file_name, DWORD desired_access, DWORD share_mode,
                   LPSECURITY_ATTRIBUTES /*security_attributes*/, DWORD creation_disposition,
                   DWORD flags_and_attributes, HANDLE /*template_file*/) {
  DWORD path_error = ERROR_PATH_NOT_FOUND;
  const auto path = msxdump::posix::native_path(file_name, &path_error);
  if (!path || path->empty()) {
    fail(path_error);
    return INVALID_HANDLE_VALUE;
  }
  if (creation_disposition < CREATE_NEW || creation_disposition > TRUNCATE_EXISTING) {
    fail(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }

  bool created = false;
  const bool direct = (flags_and_attributes & FILE_FLAG_NO_BUFFERING) != 0;
  const int fd = open_file(*path, access_flags(desired_access), creation_disposition, direct, created);
  if (fd < 0) {
    fail_errno(errno, *path);
    return INVALID_HANDLE_VALUE;
  }

  const bool truncate = !created && (creation_disposition == CREATE_ALWAYS ||
                                     creation_disposition == TRUNCATE_EXISTING);
  DWORD error = ERROR_SUCCESS;
  struct stat st {};
  if (!file_mode(fd, st)) {
    error = msxdump::posix::error_code(errno);
  } else if (S_ISDIR(st.st_mode)) {
    error = ERROR_ACCESS_DENIED;
  } else if (created && (st.st_mode & S_IWUSR) == 0 && ::fchmod(fd, (st.st_mode & 07777) | S_IWUSR) != 0) {
    error = msxdump::posix::error_code(errno);
  } else if (!created && read_only(st) && ((desired_access & GENERIC_WRITE) != 0 || truncate)) {
    error = ERROR_ACCESS_DENIED;
  } else if (msxdump::posix::claim_share_access(fd, desired_access, share_mode,
                                                truncate && S_ISREG(st.st_mode)) ==
             msxdump::posix::ShareResult::kRefused) {
    error = ERROR_SHARING_VIOLATION;
  } else if (truncate && S_ISREG(st.st_mode)) {
    // Truncating unasked costs one request where asking the size first would cost two.
    if (!truncate_open_file(fd, desired_access, *path)) error = msxdump::posix::error_code(errno);
    msxdump::posix::end_truncation(fd, desired_access);
  }
  if (error != ERROR_SUCCESS) {
    ::close(fd);
    if (created) ::unlink(path->c_str());
    fail(error);
    return INVALID_HANDLE_VALUE;
  }
  const bool existed = !created && (creation_disposition == CREATE_ALWAYS ||
                                    creation_disposition == OPEN_ALWAYS);
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return fd_handle(fd);
}

// A file read, like Win32's, delivers everything up to the count or the end of the
// file; the loop only covers reads that the kernel split or a signal interrupted.
// A pipe or a terminal, as on Windows, returns what one read brought.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytes_to_read, LPDWORD bytes_read,
              LPOVERLAPPED /*overlapped*/) {
  const int fd = handle_fd(file);
  if (bytes_read != nullptr) *bytes_read = 0;
  if (fd < 0) return fail(ERROR_INVALID_HANDLE);
  if (buffer == nullptr && bytes_to_read != 0) return fail(ERROR_INVALID_PARAMETER);
  // Whether the file is a regular one matters only once a read comes back short, so it
  // is asked then: on a device drive every fstat is a round trip to the device.
  int regular = -1;  // not yet known
  const auto is_regular = [&] {
    struct stat st {};
    if (regular < 0) regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? 1 : 0;
    return regular == 1;
  };
  DWORD done = 0;
  BOOL ok = TRUE;
  while (done < bytes_to_read) {
    const ssize_t n = ::read(fd, static_cast<char*>(buffer) + done, bytes_to_read - done);
    if (n > 0) {
      done += static_cast<DWORD>(n);
      if (done < bytes_to_read && !is_regular()) break;
    } else if (n == 0) {
      break;
    } else if (errno == EINTR || (errno == EINVAL && leave_direct_io(fd))) {
      continue;
    } else {
      if (done == 0) ok = fail(transfer_error(fd, errno));
      break;
    }
  }
  if (bytes_read != nullptr) *bytes_read = done;
  return ok;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytes_to_write, LPDWORD bytes_written,
               LPOVERLAPPED /*overlapped*/) {
  const int fd = handle_fd(file);
  if (bytes_written != nullptr) *bytes_written = 0;
  if (fd < 0) return fail(ERROR_INVALID_HANDLE);
  if (buffer == nullptr && bytes_to_write != 0) return fail(ERROR_INVALID_PARAMETER);
  DWORD done = 0;
  BOOL ok = TRUE;
  const PipeSignalHold hold;
  while (ok && done < bytes_to_write) {
    const ssize_t n =
        ::write(fd, static_cast<const char*>(buffer) + done, bytes_to_write - done);
    if (n > 0) {
      done += static_cast<DWORD>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // A full disk or a failing device: report what did get written.
      ok = fail(n == 0 ? ERROR_DISK_FULL : transfer_error(fd, errno));
    }
  }
  if (bytes_written != nullptr) *bytes_written = done;
  return ok;
}

// Windows flushes only through a handle with write access.
BOOL FlushFileBuffers(HANDLE file) {
  const int fd = handle_fd(file);
  const int flags = fd >= 0 ? ::fcntl(fd, F_GETFL) : -1;
  if (flags < 0) return fail(ERROR_INVALID_HANDLE);
  if ((flags & O_ACCMODE) == O_RDONLY) return fail(ERROR_ACCESS_DENIED);
  return ::fsync(fd) == 0 ? TRUE : fail_errno(errno);
}

DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distance_high, DWORD move_method) {
  const int fd = handle_fd(file);
  std::int64_t position = distance;
  if (distance_high != nullptr) {
    position = static_cast<std::int64_t>((static_cast<std::uint64_t>(
                                              static_cast<std::uint32_t>(*distance_high))
                                          << 32) |
                                         static_cast<std::uint32_t>(distance));
  }
  if (fd < 0) {
    fail(ERROR_INVALID_HANDLE);
    return INVALID_SET_FILE_POINTER;
  }
  if (move_method > FILE_END) {
    fail(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  const int whence = move_method == FILE_BEGIN ? SEEK_SET : move_method == FILE_CURRENT ? SEEK_CUR : SEEK_END;
  if (whence == SEEK_SET && position < 0) {
    fail(ERROR_NEGATIVE_SEEK);
    return INVALID_SET_FILE_POINTER;
  }
  const off_t result = ::lseek(fd, static_cast<off_t>(position), whence);
  if (result < 0) {
    // The method is valid, so EINVAL means a position before the start.
    fail(errno == EINVAL ? ERROR_NEGATIVE_SEEK : transfer_error(fd, errno));
    return INVALID_SET_FILE_POINTER;
  }
  if (distance_high != nullptr) *distance_high = static_cast<LONG>(static_cast<std::uint64_t>(result) >> 32);
  return static_cast<DWORD>(result);
}

DWORD GetFileSize(HANDLE file, LPDWORD file_size_high) {
  struct stat st {};
  const int fd = handle_fd(file);
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    fail(ERROR_INVALID_HANDLE);
    return INVALID_FILE_SIZE;
  }
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (file_size_high != nullptr) *file_size_high = static_cast<DWORD>(size >> 32);
  return static_cast<DWORD>(size);
}

BOOL GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION* information) {
  struct stat st {};
  const int fd = handle_fd(file);
  if (fd < 0 || ::fstat(fd, &st) != 0) return fail(ERROR_INVALID_HANDLE);
  if (information == nullptr) return fail(ERROR_INVALID_PARAMETER);
  *information = BY_HANDLE_FILE_INFORMATION{};
  const auto device = static_cast<std::uint64_t>(st.st_dev);
  const auto index = static_cast<std::uint64_t>(st.st_ino);
  const auto size = static_cast<std::uint64_t>(st.st_size);
  // As GetFileAttributesA: what is neither a file nor a folder answers FILE_ATTRIBUTE_DEVICE.
  information->dwFileAttributes = S_ISDIR(st.st_mode)    ? FILE_ATTRIBUTE_DIRECTORY
                                  : !S_ISREG(st.st_mode) ? FILE_ATTRIBUTE_DEVICE
                                  : read_only(st)        ? FILE_ATTRIBUTE_READONLY
                                                         : FILE_ATTRIBUTE_NORMAL;
  information->dwVolumeSerialNumber = static_cast<DWORD>(device ^ (device >> 32));
  information->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  information->nFileSizeLow = static_cast<DWORD>(size);
  information->nNumberOfLinks = static_cast<DWORD>(st.st_nlink);
  information->nFileIndexHigh = static_cast<DWORD>(index >> 32);
  information->nFileIndexLow = static_cast<DWORD>(index);
  return TRUE;
}

BOOL CloseHandle(HANDLE object) {
  const int fd = handle_fd(object);
  if (fd < 0) return fail(ERROR_INVALID_HANDLE);
  return ::close(fd) == 0 ? TRUE : fail_errno(errno);
}

namespace {

// A rename that never replaces an existing target: atomic where the system and the
// file system offer it, else link and unlink for files, else a check just before.
int rename_no_replace(const std::string& from, const std::string& to, bool folder) {
#if defined(RENAME_NOREPLACE)
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return -1;
#endif
  if (!folder) {
    if (::link(from.c_str(), to.c_str()) == 0) return ::unlink(from.c_str());
    if (errno == EEXIST || errno == ENOENT || errno == ENOTDIR || errno == EACCES) return -1;
  }
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) {
    errno = EEXIST;
    return -1;
  }
  return ::rename(from.c_str(), to.c_str());
}

void sync_folder_of(const std::string& path) {
  const auto slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

// Closes a descriptor when it goes out of scope.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

// As on Windows: a file or a folder moves; a file held open by a handle that does not
// share delete does not; an existing target is replaced only when asked and only if it
// is a file that is neither read-only nor open; a move onto itself succeeds.
BOOL MoveFileExA(LPCSTR existing_file_name, LPCSTR new_file_name, DWORD flags) {
  DWORD path_error = ERROR_PATH_NOT_FOUND;
  const auto from = msxdump::posix::native_path(existing_file_name, &path_error);
  const auto to = from ? msxdump::posix::native_path(new_file_name, &path_error) : std::nullopt;
  if (!from || !to || from->empty() || to->empty()) return fail(path_error);
  struct stat source {};
  if (::lstat(from->c_str(), &source) != 0) return fail_errno(errno, *from);
  const bool folder = S_ISDIR(source.st_mode);

  const Descriptor source_fd{folder ? -1 : open_for_share_check(*from)};
  const msxdump::posix::ShareGuard guard(source_fd.fd);
  if (source_fd.fd >= 0 &&
      msxdump::posix::check_delete_access(source_fd.fd) == msxdump::posix::ShareResult::kRefused) {
    return fail(ERROR_SHARING_VIOLATION);
  }

  struct stat target {};
  const bool target_exists = ::lstat(to->c_str(), &target) == 0;
  if (target_exists && target.st_dev == source.st_dev && target.st_ino == source.st_ino) {
    // The same entry under another spelling, or a second hard link to the same file.
    if (folder || source.st_nlink <= 1 || *from == *to) return TRUE;
    if ((flags & MOVEFILE_REPLACE_EXISTING) == 0) return fail(ERROR_ALREADY_EXISTS);
    return ::unlink(from->c_str()) == 0 ? TRUE : fail_errno(errno, *from);
  }
  if ((flags & MOVEFILE_REPLACE_EXISTING) == 0) {
    if (rename_no_replace(*from, *to, folder) != 0) {
      return fail(errno == EEXIST ? ERROR_ALREADY_EXISTS : msxdump::posix::error_code(errno, *to));
    }
  } else {
    if (target_exists && (S_ISDIR(target.st_mode) || folder || read_only(target))) {
      return fail(ERROR_ACCESS_DENIED);
    }
    if (target_exists) {
      const Descriptor target_fd{open_for_share_check(*to)};
      const msxdump::posix::ShareGuard target_guard(target_fd.fd);
      if (target_fd.fd >= 0 && msxdump::posix::file_in_use(target_fd.fd)) {
        return fail(ERROR_ACCESS_DENIED);
      }
      if (::rename(from->c_str(), to->c_str()) != 0) return fail_errno(errno, *to);
    } else if (::rename(from->c_str(), to->c_str()) != 0) {
      return fail_errno(errno, *to);
    }
  }
  // The rename is durable only once the directory that holds it is on disk.
  if ((flags & MOVEFILE_WRITE_THROUGH) != 0) sync_folder_of(*to);
  return TRUE;
}

// As on Windows: a read-only file, a folder or a file held open by a handle that does
// not share delete is refused.
BOOL DeleteFileA(LPCSTR file_name) {
  DWORD path_error = ERROR_PATH_NOT_FOUND;
  const auto path = msxdump::posix::native_path(file_name, &path_error);
  if (!path || path->empty()) return fail(path_error);
  struct stat st {};
  if (::lstat(path->c_str(), &st) != 0) return fail_errno(errno, *path);
  if (S_ISDIR(st.st_mode) || read_only(st)) return fail(ERROR_ACCESS_DENIED);
  const Descriptor fd{open_for_share_check(*path)};
  const msxdump::posix::ShareGuard guard(fd.fd);
  if (fd.fd >= 0 &&
      msxdump::posix::check_delete_access(fd.fd) == msxdump::posix::ShareResult::kRefused) {
    return fail(ERROR_SHARING_VIOLATION);
  }
  return ::unlink(path->c_str()) == 0 ? TRUE : fail_errno(errno, *path);
}
