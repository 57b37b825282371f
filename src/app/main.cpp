// msxdump: finds the dump device, reads the cartridge in 32 banks of 64 KiB and saves
// the 2 MiB image as msx_dump.rom in the current folder.
//
// Exit status: 0 a complete dump was saved; 1 no device was found, or the device is in
// use by another dump (which this run then leaves alone: it sends and writes nothing);
// 2 the dump is incomplete (a bank could not be selected or read whole) or the image
// could not be saved. An incomplete image is still saved, so that what could be read is
// kept, but it is never reported as a good dump, and it never replaces an earlier
// msx_dump.rom: it then goes to msx_dump.incomplete.rom beside it.
//
// Run with no argument, it dumps (double-clicking it on Windows passes none). --help and
// --version print and exit 0; any other argument is a usage error, exit 2. In both
// cases no drive is looked at, so a mistyped option never starts a dump.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/dump_commands.h"
#include "device/claim.h"
#include "device/drive.h"
#include "device/whole_file.h"
#include "platform/api.h"

namespace {

constexpr int kExitComplete = 0;
constexpr int kExitNoDevice = 1;
constexpr int kExitFailed = 2;

constexpr char kImageFile[] = "msx_dump.rom";
constexpr char kIncompleteFile[] = "msx_dump.incomplete.rom";

constexpr char kUsage[] =
    "Usage: msxdump [--help | --version]\n"
    "Copies the ROM of the MSX cartridge in the USB dump device to msx_dump.rom in the\n"
    "current folder. Run it with no argument to dump: it looks for the device on the\n"
    "removable drives D to Z. On Linux and macOS, the setting MSXDUMP_DRIVES can give\n"
    "the drive letters, as in MSXDUMP_DRIVES='E=/media/stick'.\n"
    "  --help     print this text\n"
    "  --version  print the version\n"
    "Exit status: 0 a complete dump was saved, 1 no device was found or it is in use by\n"
    "another dump, 2 the dump is incomplete or could not be saved, or an argument other\n"
    "than these two was given.\n";

constexpr int kRunDump = -1;

// Prints text that was asked for; a failed write (a full disk, a closed pipe) is a
// failure, never a silent success.
int print_answer(const char* text) {
  std::fputs(text, stdout);
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? kExitComplete : kExitFailed;
}

// Answers --help and --version, or refuses any other argument; returns the exit
// status, or kRunDump when there is no argument.
int handle_arguments(int argc, char** argv) {
  if (argc <= 1) return kRunDump;
  const char* first = argv[1];
  if (argc == 2 && std::strcmp(first, "--help") == 0) return print_answer(kUsage);
  if (argc == 2 && std::strcmp(first, "--version") == 0) return print_answer("msxdump " MSXDUMP_VERSION "\n");
  const bool first_known = std::strcmp(first, "--help") == 0 || std::strcmp(first, "--version") == 0;
  std::fprintf(stderr, "msxdump: unexpected argument \"%s\" (usage: msxdump [--help | --version])\n",
               first_known ? argv[2] : first);
  return kExitFailed;
}

// Every message is flushed at once: the progress text carries no line feed and must
// still show, and it keeps the order of our text and anything else on the console.
void say(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::fflush(stdout);
}

void wait_for_key() { std::getchar(); }

// Whether the file may be there. Only a name that the system reports missing counts as
// absent: a file that cannot be looked at is taken for present, so that it is kept.
bool may_exist(const char* path) {
  return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES ||
         GetLastError() != ERROR_FILE_NOT_FOUND;
}

// Reads every bank; returns how many of them failed. A bank fails when its selecting
// command could not be written or it was not read whole; when the begin command could
// not be written, no bank can be trusted.
int read_all_banks(bool began) {
  int failed = 0;
  for (std::uint32_t bank = 0; bank < kBankCount; ++bank) {
    const bool selected = send_write_byte(kBankSelectAddress, bank) == 512;
    const bool read = read_dump_block(0, g_dump_image + bank * kBankSize, kBankSize) == kBankSize;
    if (!began || !selected || !read) ++failed;
    say("%d/32 dumped\r", static_cast<int>(bank + 1));
  }
  say("\n");
  return failed;
}

// Below "Can not open dump device.", on standard error: which drives were looked at and
// why none was taken.
void explain_no_device(const std::vector<DriveProbe>& probes) {
  if (probes.empty()) {
    std::fprintf(stderr, "No drive from D to Z is present.\n");
    return;
  }
  std::fprintf(stderr, "Drives looked at:\n");
  for (const DriveProbe& probe : probes) std::fprintf(stderr, "  %s\n", describe_probe(probe).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (const int status = handle_arguments(argc, argv); status != kRunDump) return status;

  say("start dump.\n");
  // A device is claimed before anything is sent to it: two dumps interleaving their
  // commands on one device would each read banks that the other selected. A device that
  // another dump holds is passed over.
  std::vector<DriveProbe> probes;
  switch (find_free_dump_device(g_drive_letter, nullptr, &probes)) {
    case DeviceSearch::claimed:
      break;
    case DeviceSearch::unclaimed:
      std::fprintf(stderr, "Warning: this system offers no lock to claim the dump device; make "
                           "sure no other dump uses it.\n");
      break;
    case DeviceSearch::all_in_use:
      say("The dump device is in use by another dump.\n");
      wait_for_key();
      return kExitNoDevice;
    case DeviceSearch::not_found:
      say("Can not open dump device.\n");
      explain_no_device(probes);
      wait_for_key();
      return kExitNoDevice;
  }

  say("--Device information--\n");
  say("Driver label: %s\n", g_volume_label);
  say("Device firmware: %s\n", reinterpret_cast<const char*>(g_firmware_id));
  say("\r\n");

  const bool began = send_dump_begin() == 512;
  const int failed_banks = read_all_banks(began);

  // A good image is never replaced by an incomplete one.
  const char* target = failed_banks > 0 && may_exist(kImageFile) ? kIncompleteFile : kImageFile;
  const bool saved = replace_whole_file(target, g_dump_image, kImageSize) == kImageSize;
  say("Save file \"%s\" %s.\n", target, saved ? "success" : "error");
  if (failed_banks > 0) say("Dump incomplete: %d of 32 banks failed.\n", failed_banks);

  say("press any key to exit.\n");
  wait_for_key();
  return saved && failed_banks == 0 ? kExitComplete : kExitFailed;
}
