// The cache's host calls on POSIX systems. The cache folder is trusted only when it is a
// real folder (not a link), owned by the user who runs, and writable by nobody else:
// then no other user can put a file there for us to read, or swap one in.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <random>

#include "info/cache_files.h"

namespace msxdump::info {

namespace {

constexpr std::int64_t kStaleNs = 3600LL * 1000000000;

std::int64_t nanoseconds(const timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// A folder made if missing (mode 0700), then checked as above.
bool trusted_folder(const std::string& path, std::string& reason) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    reason = path + " cannot be made";
    return false;
  }
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    reason = path + " is not a folder";
    return false;
  }
  if (status.st_uid != ::geteuid() || (status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    reason = path + " is another user's or open to others";
    return false;
  }
  return true;
}

// A run killed between writing its temporary and renaming it leaves the temporary; one
// an hour old belongs to no run still going, and is removed.
void remove_stale_temporaries(const std::string& folder, const std::string& name) {
  DIR* listing = ::opendir(folder.c_str());
  if (listing == nullptr) return;
  const std::string prefix = name + ".";
  const std::int64_t now = now_ns();
  while (const dirent* entry = ::readdir(listing)) {
    const std::string file = entry->d_name;
    if (file.size() <= prefix.size() + 4 || file.compare(0, prefix.size(), prefix) != 0 ||
        file.compare(file.size() - 4, 4, ".tmp") != 0) {
      continue;
    }
    struct stat status {};
    const std::string path = folder + "/" + file;
    if (::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
        now - nanoseconds(status.st_mtim) > kStaleNs) {
      ::unlink(path.c_str());
    }
  }
  ::closedir(listing);
}

}  // namespace

bool file_identity_of(const std::string& path, FileIdentity& identity) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  identity.device = static_cast<std::uint64_t>(status.st_dev);
  identity.inode = static_cast<std::uint64_t>(status.st_ino);
  identity.size = static_cast<std::uint64_t>(status.st_size);
  identity.modified_ns = nanoseconds(status.st_mtim);
  identity.changed_ns = nanoseconds(status.st_ctim);
  return true;
}

std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string cache_folder(std::string& reason) {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  std::string base;
  // The base directory rules ignore a relative path.
  if (xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
      reason = "no home folder is known";
      return {};
    }
    base = std::string(home) + "/.cache";
  }
  // The base is made as those rules ask, private; an existing one is taken as it
  // is, since only the folder of our own is trusted or not.
  if (::mkdir(base.c_str(), 0700) != 0 && errno != EEXIST) {
    reason = base + " cannot be made";
    return {};
  }
  const std::string folder = base + "/msxdump";
  return trusted_folder(folder, reason) ? folder : std::string();
}

bool replace_cache_file(const std::string& folder, const std::string& name, const std::string& data) {
  std::random_device random;
  const std::string temporary = folder + "/" + name + "." + std::to_string(::getpid()) + "-" +
                                std::to_string(random()) + ".tmp";
  const int file = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (file < 0) return false;
  std::size_t written = 0;
  while (written < data.size()) {
    const ssize_t n = ::write(file, data.data() + written, data.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  const bool closed = ::close(file) == 0;
  if (written != data.size() || !closed || ::rename(temporary.c_str(), (folder + "/" + name).c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  remove_stale_temporaries(folder, name);
  return true;
}

bool read_cache_file(const std::string& folder, const std::string& name, std::size_t limit, std::string& data) {
  const int file = ::open((folder + "/" + name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (file < 0) return false;
  struct stat status {};
  bool ok = ::fstat(file, &status) == 0 && S_ISREG(status.st_mode) &&
            static_cast<std::uint64_t>(status.st_size) <= limit;
  data.clear();
  if (ok) {
    data.resize(static_cast<std::size_t>(status.st_size));
    std::size_t got = 0;
    while (got < data.size()) {
      const ssize_t n = ::read(file, data.data() + got, data.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    data.resize(got);
  }
  ::close(file);
  return ok;
}

}  // namespace msxdump::info
