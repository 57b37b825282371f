// msxdump: finds the dump device, reads the cartridge in 32 banks of 64 KiB and saves
// the 2 MiB image as msx_dump.rom in the current folder.
//
// Exit status: 0 a complete dump was saved; 1 no device was found; 2 the dump is
// incomplete (a bank could not be selected or read whole) or the image could not be
// saved. An incomplete image is still saved, so that what could be read is kept, but
// it is never reported as a good dump.
#include <cstdarg>
#include <cstdio>

#include "app/dump_commands.h"
#include "device/drive.h"
#include "device/whole_file.h"

namespace {

constexpr int kExitComplete = 0;
constexpr int kExitNoDevice = 1;
constexpr int kExitFailed = 2;

constexpr char kImageFile[] = "msx_dump.rom";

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

}  // namespace

int main(int /*argc*/, char** /*argv*/) {
  say("start dump.\n");
  if (!find_dump_device(g_drive_letter, nullptr)) {
    say("Can not open dump device.\n");
    wait_for_key();
    return kExitNoDevice;
  }

  say("--Device information--\n");
  say("Driver label: %s\n", g_volume_label);
  say("Device firmware: %s\n", reinterpret_cast<const char*>(g_firmware_id));
  say("\r\n");

  const bool began = send_dump_begin() == 512;
  const int failed_banks = read_all_banks(began);

  const bool saved = replace_whole_file(kImageFile, g_dump_image, kImageSize) == kImageSize;
  say(saved ? "Save file \"msx_dump.rom\" success.\n" : "Save file \"msx_dump.rom\" error.\n");
  if (failed_banks > 0) say("Dump incomplete: %d of 32 banks failed.\n", failed_banks);

  say("press any key to exit.\n");
  wait_for_key();
  return saved && failed_banks == 0 ? kExitComplete : kExitFailed;
}
