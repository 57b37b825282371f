// The Win32 file calls on POSIX.
//
// Share modes: an open with share mode 0 holds an exclusive lock, any other open a
// shared one. The locks are flock() locks, which belong to the open file description,
// so they hold between handles of one process as between processes, and closing some
// other descriptor of the same file never drops them (as POSIX record locks would).
// A file system without lock support opens the file unlocked: there is nobody to
// enforce the share mode against there.
//
// CREATE_ALWAYS truncates only once the lock is held, so an open that is refused
// because another handle holds the file never destroys its contents.
//
// A write to a pipe or socket whose reader has gone raises SIGPIPE, whose default
// action ends the process; Win32's WriteFile only fails. WriteFile holds the signal off
// for its write and takes back the one that the write raised.
//
// FILE_FLAG_NO_BUFFERING: O_DIRECT (F_NOCACHE on macOS). A file system that refuses
// O_DIRECT (tmpfs, for one) gets an ordinary open whose cached pages are dropped
// before the caller reads, so the read still fetches from the file system.
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "handles.h"
#include "paths.h"
#include "platform/api.h"

using msxdump::posix::fd_handle;
using msxdump::posix::handle_fd;

namespace {

int open_flags(DWORD access, DWORD disposition) {
  int flags = O_CLOEXEC;
  const bool read = (access & GENERIC_READ) != 0;
  const bool write = (access & GENERIC_WRITE) != 0;
  flags |= read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
  if (disposition == CREATE_ALWAYS) flags |= O_CREAT;
  if (disposition == CREATE_NEW) flags |= O_CREAT | O_EXCL;
  return flags;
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

bool lock_for_share_mode(int fd, DWORD share_mode) {
  const int operation = (share_mode == 0 ? LOCK_EX : LOCK_SH) | LOCK_NB;
  while (::flock(fd, operation) != 0) {
    if (errno == EINTR) continue;
    return errno != EWOULDBLOCK;  // EWOULDBLOCK: another handle's share mode refuses us
  }
  return true;
}

// The type of an open file in st.st_mode. The type never changes while the file is
// open, so on Linux it comes from the attributes that the open itself fetched: on a
// device drive a fresh query is a round trip to the device.
bool file_type(int fd, struct stat& st) {
#if defined(__linux__) && defined(AT_STATX_DONT_SYNC) && defined(STATX_TYPE)
  struct statx sx {};
  if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_TYPE, &sx) == 0 &&
      (sx.stx_mask & STATX_TYPE) != 0) {
    st.st_mode = sx.stx_mode;
    return true;
  }
#endif
  return ::fstat(fd, &st) == 0;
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

}  // namespace

HANDLE CreateFileA(LPCSTR file_name, DWORD desired_access, DWORD share_mode,
                   LPSECURITY_ATTRIBUTES /*security_attributes*/, DWORD creation_disposition,
                   DWORD flags_and_attributes, HANDLE /*template_file*/) {
  const auto path = msxdump::posix::native_path(file_name);
  if (!path || path->empty()) return INVALID_HANDLE_VALUE;

  const int flags = open_flags(desired_access, creation_disposition);
  const int fd = (flags_and_attributes & FILE_FLAG_NO_BUFFERING) != 0
                     ? open_uncached(*path, flags)
                     : ::open(path->c_str(), flags, 0666);
  if (fd < 0) return INVALID_HANDLE_VALUE;

  struct stat st {};
  // Truncating unasked costs one request where asking the size first would cost two.
  const bool usable = file_type(fd, st) && !S_ISDIR(st.st_mode) &&
                      lock_for_share_mode(fd, share_mode) &&
                      (creation_disposition != CREATE_ALWAYS || !S_ISREG(st.st_mode) ||
                       ::ftruncate(fd, 0) == 0);
  if (!usable) {
    ::close(fd);
    return INVALID_HANDLE_VALUE;
  }
  return fd_handle(fd);
}

// A file read, like Win32's, delivers everything up to the count or the end of the
// file; the loop only covers reads that the kernel split or a signal interrupted.
// A pipe or a terminal, as on Windows, returns what one read brought.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytes_to_read, LPDWORD bytes_read,
              LPOVERLAPPED /*overlapped*/) {
  const int fd = handle_fd(file);
  // Whether the file is a regular one matters only once a read comes back short, so it
  // is asked then: on a device drive every fstat is a round trip to the device.
  int regular = -1;  // not yet known
  const auto is_regular = [&] {
    struct stat st {};
    if (regular < 0) regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? 1 : 0;
    return regular == 1;
  };
  DWORD done = 0;
  BOOL ok = fd >= 0 && (buffer != nullptr || bytes_to_read == 0) ? TRUE : FALSE;
  while (ok && done < bytes_to_read) {
    const ssize_t n = ::read(fd, static_cast<char*>(buffer) + done, bytes_to_read - done);
    if (n > 0) {
      done += static_cast<DWORD>(n);
      if (done < bytes_to_read && !is_regular()) break;
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      ok = done > 0 ? TRUE : FALSE;
      break;
    }
  }
  if (bytes_read != nullptr) *bytes_read = done;
  return ok;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytes_to_write, LPDWORD bytes_written,
               LPOVERLAPPED /*overlapped*/) {
  const int fd = handle_fd(file);
  DWORD done = 0;
  BOOL ok = fd >= 0 && (buffer != nullptr || bytes_to_write == 0) ? TRUE : FALSE;
  const PipeSignalHold hold;
  while (ok && done < bytes_to_write) {
    const ssize_t n =
        ::write(fd, static_cast<const char*>(buffer) + done, bytes_to_write - done);
    if (n > 0) {
      done += static_cast<DWORD>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      ok = FALSE;  // a full disk or a failing device: report what did get written
    }
  }
  if (bytes_written != nullptr) *bytes_written = done;
  return ok;
}

BOOL FlushFileBuffers(HANDLE file) {
  const int fd = handle_fd(file);
  return fd >= 0 && ::fsync(fd) == 0 ? TRUE : FALSE;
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
  const int whence = move_method == FILE_BEGIN ? SEEK_SET : move_method == 1 ? SEEK_CUR : SEEK_END;
  if (fd < 0 || (whence == SEEK_SET && position < 0)) return INVALID_SET_FILE_POINTER;
  const off_t result = ::lseek(fd, static_cast<off_t>(position), whence);
  if (result < 0) return INVALID_SET_FILE_POINTER;
  if (distance_high != nullptr) *distance_high = static_cast<LONG>(static_cast<std::uint64_t>(result) >> 32);
  return static_cast<DWORD>(result);
}

DWORD GetFileSize(HANDLE file, LPDWORD file_size_high) {
  struct stat st {};
  const int fd = handle_fd(file);
  if (fd < 0 || ::fstat(fd, &st) != 0) return INVALID_FILE_SIZE;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (file_size_high != nullptr) *file_size_high = static_cast<DWORD>(size >> 32);
  return static_cast<DWORD>(size);
}

BOOL CloseHandle(HANDLE object) {
  const int fd = handle_fd(object);
  return fd >= 0 && ::close(fd) == 0 ? TRUE : FALSE;
}

BOOL MoveFileExA(LPCSTR existing_file_name, LPCSTR new_file_name, DWORD flags) {
  const auto from = msxdump::posix::native_path(existing_file_name);
  const auto to = msxdump::posix::native_path(new_file_name);
  if (!from || !to || from->empty() || to->empty()) return FALSE;
  if ((flags & MOVEFILE_REPLACE_EXISTING) != 0) {
    if (::rename(from->c_str(), to->c_str()) != 0) return FALSE;
  } else {
    // link() refuses an existing target, which rename() would silently replace.
    if (::link(from->c_str(), to->c_str()) != 0) return FALSE;
    ::unlink(from->c_str());
  }
  if ((flags & MOVEFILE_WRITE_THROUGH) != 0) {
    // The rename is durable only once the directory that holds it is on disk.
    const auto slash = to->find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : to->substr(0, slash);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
  }
  return TRUE;
}

BOOL DeleteFileA(LPCSTR file_name) {
  const auto path = msxdump::posix::native_path(file_name);
  return path && !path->empty() && ::unlink(path->c_str()) == 0 ? TRUE : FALSE;
}
