// LoopMedium: losetup, mkfs.ext4 and mount, undone in the reverse order.
#include "loop_medium.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace msxdump::test {
namespace {

namespace fs = std::filesystem;

// A command's standard output, without its trailing line end.
std::string output(const std::string& command) {
  std::string text;
  // A failed popen gives the same empty text as a silent command, and the exit status is dropped,
  // so callers must judge by the text.
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
    ::pclose(pipe);
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

// Failed steps set reason_ and return normally, so the destructor still runs and undoes just what
// device_ and mounted_ record.
LoopMedium::LoopMedium(const fs::path& folder, std::uint32_t sector_size) : folder_(folder) {
  if (::geteuid() != 0) {
    reason_ = "making a loop device needs root";
    return;
  }
  const fs::path image = folder / "medium.img";
  // resize_file needs an existing file, so an empty one is made first and then grown to 32 MiB.
  std::ofstream(image).close();
  fs::resize_file(image, 32 << 20);
  const std::string sector = std::to_string(sector_size);
  device_ = output("losetup --sector-size " + sector + " -f --show '" + image.string() + "' 2>/dev/null");
  if (device_.rfind("/dev/loop", 0) != 0) {
    reason_ = "losetup could not make a loop device with " + sector + "-byte sectors";
    // Clearing the name keeps the destructor from detaching a device that was never attached.
    device_.clear();
    return;
  }
  // Dropping the five characters of "/dev/" turns "/dev/loop7" into "loop7", the name sysfs uses.
  const std::string got = output("cat /sys/block/" + device_.substr(5) + "/queue/logical_block_size");
  if (got != sector) {
    reason_ = "the loop device has " + got + "-byte sectors, not " + sector;
    return;
  }
  fs::create_directory(root());
  if (std::system(("mkfs.ext4 -q -b 4096 " + device_ + " >/dev/null 2>&1").c_str()) != 0) {
    reason_ = "mkfs.ext4 failed or is missing";
    return;
  }
  if (std::system(("mount " + device_ + " '" + root().string() + "' 2>/dev/null").c_str()) != 0) {
    reason_ = "mounting the loop device is not allowed here";
    return;
  }
  mounted_ = true;
}

LoopMedium::~LoopMedium() {
  // After a failed mkfs or mount the device is attached but not mounted, hence two separate
  // conditions.
  if (mounted_) std::system(("umount '" + root().string() + "'").c_str());
  if (!device_.empty()) std::system(("losetup -d " + device_).c_str());
}

}  // namespace msxdump::test
