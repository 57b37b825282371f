// msxdump-sim: shows the simulated dump device as a drive, through FUSE 3, with its
// three files in the root. Runs in the foreground and single-threaded; SIGINT and
// SIGTERM unmount it. Every open is direct I/O, so every read reaches the model.
#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

#include "model/command_line.h"
#include "model/device_model.h"

using namespace msxsim;

namespace {

DeviceModel& model() {
  return *static_cast<DeviceModel*>(fuse_get_context()->private_data);
}

std::optional<DeviceFile> file_at(const char* path) {
  if (path == nullptr || path[0] != '/') return std::nullopt;
  return device_file_from_name(path + 1);
}

bool is_root(const char* path) { return path != nullptr && std::strcmp(path, "/") == 0; }

// Handles remember the file that was opened; a null path (fh only) is then enough.
std::optional<DeviceFile> file_of(const char* path, const fuse_file_info* fi) {
  if (fi != nullptr && fi->fh < std::size(kDeviceFiles)) return kDeviceFiles[fi->fh];
  return file_at(path);
}

std::uint64_t file_handle(DeviceFile file) {
  for (std::uint64_t i = 0; i < std::size(kDeviceFiles); ++i) {
    if (kDeviceFiles[i] == file) return i;
  }
  return 0;
}

const std::time_t g_start_time = std::time(nullptr);

// The volume label, when one is given. Wine takes the label of a drive that is a folder
// from a .windows-label file in its root; a real device's label lives in its FAT.
std::string g_label;
constexpr char kLabelPath[] = "/.windows-label";
constexpr std::uint64_t kLabelHandle = 0x4C41424C;  // never an index into kDeviceFiles

bool is_label(const char* path, const fuse_file_info* fi = nullptr) {
  if (g_label.empty()) return false;
  if (fi != nullptr && fi->fh == kLabelHandle) return true;
  return path != nullptr && std::strcmp(path, kLabelPath) == 0;
}

SectorAlignment g_alignment = SectorAlignment::any;
constexpr std::uint64_t kSectorBytes = 512;

// A medium read past the cache serves whole sectors only, and refuses anything else
// with EINVAL; the refusal is logged, so that a test sees what was asked.
bool refused_as_unaligned(DeviceFile file, const char* what, off_t offset, size_t size,
                          const fuse_file_info* fi) {
  if (g_alignment == SectorAlignment::any) return false;
  if (g_alignment == SectorAlignment::direct && (fi == nullptr || (fi->flags & O_DIRECT) == 0))
    return false;
  if (static_cast<std::uint64_t>(offset) % kSectorBytes == 0 && size % kSectorBytes == 0) return false;
  char line[128];
  std::snprintf(line, sizeof line, "refused unaligned %s %s offset=%lld length=%zu", what,
                std::string(device_file_name(file)).c_str(), static_cast<long long>(offset), size);
  model().log().add(line);
  return true;
}

void* sim_init(fuse_conn_info*, fuse_config* cfg) {
  cfg->direct_io = 1;
  cfg->kernel_cache = 0;
  // No cached names or attributes: a device that disappears must vanish at once.
  cfg->entry_timeout = 0;
  cfg->attr_timeout = 0;
  cfg->negative_timeout = 0;
  return fuse_get_context()->private_data;
}

int sim_getattr(const char* path, struct stat* st, fuse_file_info* fi) {
  std::memset(st, 0, sizeof *st);
  st->st_uid = getuid();
  st->st_gid = getgid();
  st->st_atime = st->st_mtime = st->st_ctime = g_start_time;
  if (is_root(path)) {
    st->st_mode = S_IFDIR | 0755;
    st->st_nlink = 2;
    return 0;
  }
  if (is_label(path, fi) && !model().gone()) {
    st->st_mode = S_IFREG | 0444;
    st->st_nlink = 1;
    st->st_size = static_cast<off_t>(g_label.size());
    return 0;
  }
  const auto file = file_of(path, fi);
  if (!file) return -ENOENT;
  const std::int64_t size = model().file_size(*file);
  if (size < 0) return static_cast<int>(size);
  st->st_mode = S_IFREG | (*file == DeviceFile::command ? 0666 : 0444);
  st->st_nlink = 1;
  st->st_size = size;
  st->st_blksize = 512;
  st->st_blocks = (size + 511) / 512;
  return 0;
}

int sim_readdir(const char* path, void* buf, fuse_fill_dir_t filler, off_t, fuse_file_info*,
                fuse_readdir_flags) {
  if (!is_root(path)) return file_at(path) ? -ENOTDIR : -ENOENT;
  filler(buf, ".", nullptr, 0, fuse_fill_dir_flags{});
  filler(buf, "..", nullptr, 0, fuse_fill_dir_flags{});
  if (model().gone()) return 0;
  for (DeviceFile file : kDeviceFiles) {
    filler(buf, std::string(device_file_name(file)).c_str(), nullptr, 0, fuse_fill_dir_flags{});
  }
  if (!g_label.empty()) filler(buf, kLabelPath + 1, nullptr, 0, fuse_fill_dir_flags{});
  return 0;
}

int open_device_file(DeviceFile file, fuse_file_info* fi) {
  const int access = fi->flags & O_ACCMODE;
  const OpenIntent intent{.write = access != O_RDONLY, .truncate = (fi->flags & O_TRUNC) != 0};
  if (const int error = model().open(file, intent); error != 0) return error;
  fi->fh = file_handle(file);
  fi->direct_io = 1;
  fi->keep_cache = 0;
  return 0;
}

int sim_open(const char* path, fuse_file_info* fi) {
  if (is_label(path) && !model().gone()) {
    if ((fi->flags & O_ACCMODE) != O_RDONLY) return -EACCES;
    fi->fh = kLabelHandle;
    fi->direct_io = 1;
    return 0;
  }
  const auto file = file_at(path);
  if (!file) return is_root(path) ? -EISDIR : -ENOENT;
  return open_device_file(*file, fi);
}

// Reached for names that do not exist: only the device's own files can be opened.
int sim_create(const char* path, mode_t, fuse_file_info* fi) {
  if (const auto file = file_at(path)) return open_device_file(*file, fi);
  return model().gone() ? -ENOENT : -EACCES;
}

// --unmount-after: DUMP.ROM reads still to serve before the device unmounts itself.
std::uint32_t g_reads_before_unmount = 0;

int sim_read(const char* path, char* buf, size_t size, off_t offset, fuse_file_info* fi) {
  if (is_label(path, fi)) {
    if (offset < 0 || static_cast<std::size_t>(offset) >= g_label.size()) return 0;
    const std::size_t count = std::min(size, g_label.size() - static_cast<std::size_t>(offset));
    std::memcpy(buf, g_label.data() + offset, count);
    return static_cast<int>(count);
  }
  const auto file = file_of(path, fi);
  if (!file) return -ENOENT;
  if (offset < 0 || refused_as_unaligned(*file, "read", offset, size, fi)) return -EINVAL;
  const auto result = model().read(*file, static_cast<std::uint64_t>(offset),
                                   std::span(reinterpret_cast<std::uint8_t*>(buf), size));
  if (*file == DeviceFile::dump && g_reads_before_unmount > 0 && --g_reads_before_unmount == 0) {
    // The loop ends once this answer is sent; serve() then unmounts, lazily, so that the
    // mount folder is bare at once while the client still holds handles.
    model().log().add("unmounted");
    fuse_exit(fuse_get_context()->fuse);
  }
  return static_cast<int>(result);
}

int sim_write(const char* path, const char* buf, size_t size, off_t offset, fuse_file_info* fi) {
  const auto file = file_of(path, fi);
  if (!file) return -ENOENT;
  if (*file != DeviceFile::command) return -EBADF;
  if (offset < 0 || refused_as_unaligned(*file, "write", offset, size, fi)) return -EINVAL;
  const auto result = model().write_command(
      static_cast<std::uint64_t>(offset), std::span(reinterpret_cast<const std::uint8_t*>(buf), size));
  return static_cast<int>(result);
}

int sim_truncate(const char* path, off_t size, fuse_file_info* fi) {
  const auto file = file_of(path, fi);
  if (!file) return -ENOENT;
  if (model().gone()) return -ENOENT;
  if (*file != DeviceFile::command) return -EACCES;
  if (size < 0) return -EINVAL;
  return model().truncate_command(static_cast<std::uint64_t>(size));
}

int sim_fsync(const char* path, int, fuse_file_info* fi) {
  const auto file = file_of(path, fi);
  if (!file) return -ENOENT;
  if (*file == DeviceFile::command) return model().fsync_command();
  return model().gone() ? -EIO : 0;
}

// Times are not kept; accepting the call lets copy tools and Wine's CreateFile go on.
int sim_utimens(const char* path, const struct timespec*, fuse_file_info* fi) {
  if (is_root(path)) return 0;
  const auto file = file_of(path, fi);
  if (!file) return -ENOENT;
  const std::int64_t size = model().file_size(*file);
  return size < 0 ? static_cast<int>(size) : 0;
}

int sim_statfs(const char*, struct statvfs* st) {
  std::memset(st, 0, sizeof *st);
  constexpr fsblkcnt_t kBlocks = 131072;  // a 64 MiB medium of 512-byte sectors
  st->f_bsize = 512;
  st->f_frsize = 512;
  st->f_blocks = kBlocks;
  st->f_bfree = st->f_bavail = kBlocks - 256;
  st->f_files = st->f_ffree = st->f_favail = 16;
  st->f_namemax = 255;
  return 0;
}

int sim_ok(const char*, fuse_file_info*) { return 0; }
int sim_refuse(const char*) { return -EACCES; }
int sim_refuse_mkdir(const char*, mode_t) { return -EACCES; }
int sim_refuse_rename(const char*, const char*, unsigned) { return -EACCES; }

fuse_operations make_operations() {
  fuse_operations ops{};
  ops.init = sim_init;
  ops.getattr = sim_getattr;
  ops.readdir = sim_readdir;
  ops.open = sim_open;
  ops.create = sim_create;
  ops.read = sim_read;
  ops.write = sim_write;
  ops.truncate = sim_truncate;
  ops.fsync = sim_fsync;
  ops.utimens = sim_utimens;
  ops.statfs = sim_statfs;
  ops.flush = sim_ok;
  ops.release = sim_ok;
  ops.unlink = sim_refuse;
  ops.rmdir = sim_refuse;
  ops.mkdir = sim_refuse_mkdir;
  ops.rename = sim_refuse_rename;
  return ops;
}

// Mounts, serves until a signal or an unmount, and unmounts. auto_unmount has a
// helper take the mount down should this process die without unmounting.
int serve(DeviceModel& device, const char* program, const CommandLine& line, bool auto_unmount) {
  std::vector<std::string> words = {program, "-o", "fsname=msxdump-sim,subtype=msxdump-sim"};
  if (auto_unmount) words.insert(words.end(), {"-o", "auto_unmount"});
  for (const std::string& option : line.mount_options) words.insert(words.end(), {"-o", option});
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  fuse_args args = FUSE_ARGS_INIT(static_cast<int>(argv.size()), argv.data());

  const fuse_operations ops = make_operations();
  fuse* fs = fuse_new(&args, &ops, sizeof ops, &device);
  fuse_opt_free_args(&args);
  if (fs == nullptr) return -1;
  if (fuse_mount(fs, line.mount_point.c_str()) != 0) {
    fuse_destroy(fs);
    return -1;
  }
  fuse_session* session = fuse_get_session(fs);
  // A shell starts background jobs with SIGINT ignored, and libfuse leaves ignored
  // signals alone; SIGINT must unmount all the same.
  std::signal(SIGINT, SIG_DFL);
  if (fuse_set_signal_handlers(session) != 0) {
    fuse_unmount(fs);
    fuse_destroy(fs);
    return 1;
  }
  // fuse_loop gives the number of the signal that ended it, or a negative errno.
  const int result = fuse_loop(fs);
  fuse_remove_signal_handlers(session);
  fuse_unmount(fs);
  fuse_destroy(fs);
  return result < 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  CommandLine line;
  std::string error;
  if (!parse_command_line(args, line, error)) {
    std::fprintf(stderr, "msxdump-sim: %s (msxdump-sim --help lists the options)\n", error.c_str());
    return 2;
  }
  if (line.help || line.version) {
    std::fputs(line.help ? usage_text().c_str() : "msxdump-sim " MSXDUMP_VERSION "\n", stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
  }
  g_label = line.label;
  g_alignment = line.alignment;
  g_reads_before_unmount = line.unmount_after;
  DeviceModel device(std::move(line.device));
  device.log().keep_in_memory(false);
  if (!line.log_path.empty() && !device.log().open_file(line.log_path)) {
    std::fprintf(stderr, "msxdump-sim: cannot open log file %s: %s\n", line.log_path.c_str(),
                 std::strerror(errno));
    return 1;
  }
  int result = serve(device, argv[0], line, true);
  if (result < 0) {
    // Without a usable fusermount3 helper auto_unmount fails; SIGINT and SIGTERM
    // still unmount cleanly.
    result = serve(device, argv[0], line, false);
  }
  if (result < 0) {
    std::fprintf(stderr,
                 "msxdump-sim: cannot mount on %s; the folder must exist and be empty, and FUSE 3 "
                 "(fusermount3, /dev/fuse) be usable\n",
                 line.mount_point.c_str());
    return 1;
  }
  return result;
}
