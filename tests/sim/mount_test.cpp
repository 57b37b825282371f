// msxdump-sim mounted on a temporary folder: the tool's own access pattern (O_DIRECT
// reads, a truncating write of CMD.CMD with fsync) and a clean unmount on SIGTERM.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "model/cartridge.h"
#include "sim_test_util.h"

namespace msxsim {
namespace {

using namespace msxsim::testing;
using namespace std::chrono_literals;

bool is_mounted(const std::string& path) {
  std::ifstream mounts("/proc/self/mounts");
  for (std::string device, point, rest; mounts >> device >> point && std::getline(mounts, rest);) {
    if (point == path) return true;
  }
  return false;
}

// Memory aligned for O_DIRECT; aligned_alloc wants a size that is a multiple of it.
struct AlignedBuffer {
  static constexpr std::size_t kAlignment = 4096;
  explicit AlignedBuffer(std::size_t size)
      : data(static_cast<std::uint8_t*>(
            std::aligned_alloc(kAlignment, (size + kAlignment - 1) / kAlignment * kAlignment))) {}
  ~AlignedBuffer() { std::free(data); }
  AlignedBuffer(const AlignedBuffer&) = delete;
  AlignedBuffer& operator=(const AlignedBuffer&) = delete;
  std::uint8_t* data;
};

// msxdump-sim as a child process. It gets SIGTERM should this test process die, and
// the destructor stops it if a failed assertion left it running, so no mount outlives
// the test.
class SimProcess {
 public:
  // option: one more msxdump-sim option, or null.
  SimProcess(const std::string& mount_point, const std::string& log, const char* option = nullptr) {
    // A cross build starts it through the emulator that runs its tests.
    std::vector<const char*> argv;
    if (*MSXDUMP_SIM_RUNNER != '\0') argv.push_back(MSXDUMP_SIM_RUNNER);
    argv.insert(argv.end(), {MSXDUMP_SIM_EXE, mount_point.c_str(), "--firmware", "MOUNT TEST",
                             "--log", log.c_str(), option, nullptr});
    pid_ = ::fork();
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      ::execv(argv[0], const_cast<char* const*>(argv.data()));
      ::_exit(127);
    }
  }
  ~SimProcess() {
    if (pid_ > 0) stop();
  }
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  pid_t pid() const { return pid_; }
  bool running() {
    int status = 0;
    return pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == 0;
  }
  // SIGTERM, then the exit status.
  int stop() {
    int status = -1;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_ = -1;
};

// One read at offset: the bytes read, or an empty result and -errno as the count.
struct ReadResult {
  ssize_t count;
  Bytes bytes;
};

ReadResult read_once(const std::string& path, int flags, off_t offset, std::size_t length) {
  AlignedBuffer buffer(length);
  const int fd = ::open(path.c_str(), O_RDONLY | flags);
  if (fd < 0) return {-errno, {}};
  const ssize_t count = ::pread(fd, buffer.data, length, offset);
  const ssize_t result = count < 0 ? -errno : count;
  ::close(fd);
  return {result, result < 0 ? Bytes{} : Bytes(buffer.data, buffer.data + result)};
}

// Reads once with the page cache bypassed, as the tool does.
Bytes read_direct(const std::string& path, off_t offset, std::size_t length) {
  return read_once(path, O_DIRECT, offset, length).bytes;
}

// msxdump-sim mounted on a fresh temporary folder. Skips where FUSE is not usable.
class SimMount : public ::testing::Test {
 protected:
  void SetUp() override {
    const int fuse = ::open("/dev/fuse", O_RDWR);
    if (fuse < 0) GTEST_SKIP() << "/dev/fuse is not usable here";
    ::close(fuse);
    ASSERT_NE(::mkdtemp(folder_), nullptr);
    mount_point_ = std::string(folder_) + "/drive";
    log_ = std::string(folder_) + "/sim.log";
    ASSERT_EQ(::mkdir(mount_point_.c_str(), 0755), 0);
  }

  void TearDown() override {
    sim_.reset();
    std::remove(log_.c_str());
    ::rmdir(mount_point_.c_str());
    ::rmdir(folder_);
  }

  // Starts msxdump-sim and waits until the driver file shows through the mount.
  void start(const char* option = nullptr) {
    sim_.emplace(mount_point_, log_, option);
    ASSERT_GT(sim_->pid(), 0);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    struct stat st {};
    while (::stat((mount_point_ + "/T-DRIVER.DMP").c_str(), &st) != 0) {
      ASSERT_TRUE(sim_->running()) << "msxdump-sim ended early";
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "msxdump-sim did not mount";
      std::this_thread::sleep_for(20ms);
    }
  }

  std::vector<std::string> log_lines() const {
    std::ifstream events(log_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(events, line);) lines.push_back(line);
    return lines;
  }

  char folder_[32] = "/tmp/msxdump-sim-mount-XXXXXX";
  std::string mount_point_;
  std::string log_;
  std::optional<SimProcess> sim_;
};

TEST_F(SimMount, ServesTheToolAndUnmountsOnSigterm) {
  ASSERT_NO_FATAL_FAILURE(start());
  const std::string& mount_point = mount_point_;

  const Bytes id = read_direct(mount_point + "/T-DRIVER.DMP", 0x8000, 2048);
  ASSERT_EQ(id.size(), 2048u);
  EXPECT_EQ(Bytes(id.begin(), id.begin() + 16),
            (Bytes{'M', 'O', 'U', 'N', 'T', ' ', 'T', 'E', 'S', 'T', 0, 0, 0, 0, 0, 0}));

  const Bytes batch = join({begin_sector(), select_sector(5)});
  const int cmd = ::open((mount_point + "/CMD.CMD").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(cmd, 0) << std::strerror(errno);
  EXPECT_EQ(::write(cmd, batch.data(), batch.size()), static_cast<ssize_t>(batch.size()));
  EXPECT_EQ(::fsync(cmd), 0);
  ::close(cmd);

  Bytes bank(kBankSize);
  fill_synthetic_bank(5, bank);
  EXPECT_EQ(read_direct(mount_point + "/DUMP.ROM", 0, kBankSize), bank);

  // No other file can be made on the drive.
  errno = 0;
  EXPECT_LT(::open((mount_point + "/OTHER.TXT").c_str(), O_WRONLY | O_CREAT, 0644), 0);
  EXPECT_EQ(errno, EACCES);

  const int status = sim_->stop();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_FALSE(is_mounted(mount_point));

  const std::vector<std::string> lines = log_lines();
  EXPECT_TRUE(contains(lines, "write CMD.CMD offset=0 length=1024"));
  EXPECT_TRUE(contains(lines, "fsync CMD.CMD"));
  EXPECT_TRUE(contains(lines, "read DUMP.ROM offset=0 length=65536 bank=5"));
}

TEST_F(SimMount, SectorAlignedRefusesDirectReadsOutsideWholeSectors) {
  // The kernel hands the open flags to a FUSE file system in its own encoding, and qemu's
  // user-mode emulation passes FUSE's messages through untranslated: a simulated device
  // built for an architecture whose O_DIRECT differs from the x86 host's (0x4000; arm64
  // has 0x10000) cannot tell a direct open under it. On its own kernel it can.
  const char* emulator = std::getenv("MSXDUMP_EMULATOR");
  if (emulator != nullptr && O_DIRECT != 0x4000) {
    GTEST_SKIP() << "run under " << emulator << ", whose host encodes O_DIRECT differently";
  }
  ASSERT_NO_FATAL_FAILURE(start("--sector-aligned"));

  struct Case {
    int flags;
    off_t offset;
    std::size_t length;
    ssize_t result;
  };
  const Case cases[] = {
      {O_DIRECT, 0x8000, 2048, 2048},
      {O_DIRECT, 0x8000, 1000, -EINVAL},
      {O_DIRECT, 0x8010, 512, -EINVAL},
      {0, 0x8010, 16, 16},  // a read through the cache is the kernel's to align
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_once(mount_point_ + "/T-DRIVER.DMP", c.flags, c.offset, c.length).count, c.result)
        << "flags " << c.flags << " offset " << c.offset << " length " << c.length;
  }
  sim_->stop();

  EXPECT_TRUE(contains(log_lines(), "refused unaligned read T-DRIVER.DMP offset=32768 length=1000"));
}

}  // namespace
}  // namespace msxsim
