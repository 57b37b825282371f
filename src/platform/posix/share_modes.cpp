// Share modes as open file description locks on bytes far beyond any data.
//
// Each handle holds one lock in the region of each mark that applies to it: "is
// open"; "has read" and "has write" for its access; "denies read", "denies write" and
// "denies delete" for each right its share mode leaves out. An open is refused when
// another handle holds a mark that conflicts with it, which F_OFD_GETLK over the
// region finds without taking anything. Many handles hold the same mark at once: each
// locks its own byte in the region (a slot), a read lock when its descriptor is
// read-only, a write lock otherwise.
//
// Why it is sound:
// - The locks belong to the open file description: they hold between handles of one
//   process as between processes, and closing another descriptor of the file never
//   drops them (as it would drop POSIX record locks). The last close of the handle
//   drops them, a crash included.
// - An open takes its marks before it checks for others. Of two opens that conflict,
//   the later to take its marks sees the other's, so both can never succeed.
// - The guard, a lock on its own byte held from the marks to the checks, settles
//   ties: without it two conflicting opens at the same moment could both be refused.
//   A read-only descriptor can only take a read lock, so two read-only opens may
//   still pass the guard together; then the order above still refuses the pair.
// - A handle with no data access holds only "is open", which a move that would
//   replace the file looks for; Windows ignores its share mode. An open that
//   truncates is checked as a writer whatever its access, and holds "has write"
//   until the truncation is done.
#include "share_modes.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <ctime>

#include "offsets.h"

namespace msxdump::posix {

namespace {

#if defined(F_OFD_SETLK)

enum Mark { kHasRead, kHasWrite, kDeniesRead, kDeniesWrite, kDeniesDelete, kIsOpen, kMarkCount };

// Offsets no file reaches: data ends far below, and each region holds 4 Gi slots.
constexpr std::int64_t kGuard = 0x7F00000000000000LL;
constexpr std::int64_t kRegionSize = std::int64_t{1} << 32;
constexpr std::int64_t region_start(Mark mark) { return kGuard + kRegionSize * (mark + 1); }

bool writable(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
}

int set_lock(int fd, short type, off_t start, off_t length) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = length;
  lock.l_pid = 0;
  return ::fcntl(fd, F_OFD_SETLK, &lock);
}

bool is_conflict(int error) { return error == EAGAIN || error == EACCES || error == EINTR; }

// A slot that differs between handles and processes; a taken one is passed over.
std::uint64_t next_slot_seed() {
  static std::atomic<std::uint64_t> counter{0};
  std::uint64_t x = (static_cast<std::uint64_t>(::getpid()) << 32) + counter.fetch_add(1);
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;  // splitmix64's finaliser spreads them
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

// 1: taken, 0: every slot tried was taken by a lock of the other kind, -1: no locks.
int take_mark(int fd, Mark mark, short type, std::uint64_t seed) {
  for (std::uint64_t attempt = 0; attempt < 64; ++attempt) {
    const auto slot = static_cast<std::int64_t>((seed + attempt) % static_cast<std::uint64_t>(kRegionSize));
    if (set_lock(fd, type, region_start(mark) + slot, 1) == 0) return 1;
    if (!is_conflict(errno)) return -1;
  }
  return 0;
}

// 1: another handle holds the mark, 0: none does, -1: no locks.
int held_by_others(int fd, Mark mark) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = region_start(mark);
  lock.l_len = kRegionSize;
  lock.l_pid = 0;
  if (::fcntl(fd, F_OFD_GETLK, &lock) != 0) return -1;
  return lock.l_type != F_UNLCK ? 1 : 0;
}

void drop_marks(int fd) {
  set_lock(fd, F_UNLCK, region_start(kHasRead), kRegionSize * kMarkCount);
}

#endif

}  // namespace

#if defined(F_OFD_SETLK)

ShareGuard::ShareGuard(int fd) : fd_(fd) {
  // The guard is held for a few system calls; a holder that has stopped is waited for
  // one second, after which the order of marks and checks alone keeps opens safe.
  const short type = writable(fd) ? F_WRLCK : F_RDLCK;
  const timespec pause{0, 500000};
  for (int attempt = 0; attempt < 2000; ++attempt) {
    if (set_lock(fd, type, kGuard, 1) == 0) {
      held_ = true;
      return;
    }
    if (!is_conflict(errno)) return;
    ::nanosleep(&pause, nullptr);
  }
}

ShareGuard::~ShareGuard() {
  if (held_) set_lock(fd_, F_UNLCK, kGuard, 1);
}

ShareResult claim_share_access(int fd, DWORD access, DWORD share_mode, bool truncates) {
  const bool read = (access & GENERIC_READ) != 0;
  const bool write = (access & GENERIC_WRITE) != 0;
  const bool data = read || write;

  const ShareGuard guard(fd);
  const bool marks[kMarkCount] = {read, write || truncates,
                                  data && (share_mode & FILE_SHARE_READ) == 0,
                                  data && (share_mode & FILE_SHARE_WRITE) == 0,
                                  data && (share_mode & FILE_SHARE_DELETE) == 0, true};
  const short type = writable(fd) ? F_WRLCK : F_RDLCK;
  const std::uint64_t seed = next_slot_seed();
  for (int mark = 0; mark < kMarkCount; ++mark) {
    if (!marks[mark]) continue;
    const int taken = take_mark(fd, static_cast<Mark>(mark), type, seed);
    if (taken <= 0) {
      drop_marks(fd);
      return taken < 0 ? ShareResult::kNoLocks : ShareResult::kRefused;
    }
  }
  // Each right this open uses against the others' denials, and each right it denies
  // against the others' use.
  const Mark conflicts[][2] = {{kHasRead, kDeniesRead}, {kHasWrite, kDeniesWrite},
                               {kDeniesRead, kHasRead}, {kDeniesWrite, kHasWrite}};
  for (const auto& [mine, theirs] : conflicts) {
    if (!marks[mine]) continue;
    const int held = held_by_others(fd, theirs);
    if (held != 0) {
      drop_marks(fd);
      return held < 0 ? ShareResult::kNoLocks : ShareResult::kRefused;
    }
  }
  return ShareResult::kGranted;
}

void end_truncation(int fd, DWORD access) {
  if ((access & GENERIC_WRITE) == 0) set_lock(fd, F_UNLCK, region_start(kHasWrite), kRegionSize);
}

ShareResult check_delete_access(int fd) {
  const int held = held_by_others(fd, kDeniesDelete);
  return held < 0 ? ShareResult::kNoLocks : held > 0 ? ShareResult::kRefused : ShareResult::kGranted;
}

bool file_in_use(int fd) { return held_by_others(fd, kIsOpen) > 0; }

#else

// Without open file description locks (macOS, for one) the share modes fall back to
// flock(): share mode 0 holds the file exclusively, any other shares it. That refuses
// every open that share mode 0 would, but lets pass some that partial sharing refuses
// on Windows, and deletes are never refused.
ShareGuard::ShareGuard(int fd) : fd_(fd) {}
ShareGuard::~ShareGuard() = default;

ShareResult claim_share_access(int fd, DWORD access, DWORD share_mode, bool truncates) {
  if ((access & (GENERIC_READ | GENERIC_WRITE)) == 0 && !truncates) return ShareResult::kGranted;
  const int operation = ((share_mode & (FILE_SHARE_READ | FILE_SHARE_WRITE)) == 0 ? LOCK_EX : LOCK_SH) | LOCK_NB;
  while (::flock(fd, operation) != 0) {
    if (errno == EINTR) continue;
    return errno == EWOULDBLOCK ? ShareResult::kRefused : ShareResult::kNoLocks;
  }
  return ShareResult::kGranted;
}

void end_truncation(int /*fd*/, DWORD /*access*/) {}

ShareResult check_delete_access(int /*fd*/) { return ShareResult::kNoLocks; }

bool file_in_use(int /*fd*/) { return false; }

#endif

}  // namespace msxdump::posix
