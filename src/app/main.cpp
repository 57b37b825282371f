// msxdump: finds the dump device, reads the cartridge in 32 banks of 64 KiB and saves
// the 2 MiB image as msx_dump.rom in the current folder (or where --output says).
//
// An incomplete image is still saved, so that what could be read is kept, but it is
// never reported as a good dump (exit_status.h gives the statuses), and it never
// replaces an earlier msx_dump.rom (save_image.h).
#include <cstdio>

#include "app/console_io.h"
#include "app/dump_commands.h"
#include "app/exit_status.h"
#include "app/options.h"
#include "app/read_banks.h"
#include "app/save_image.h"
#include "device/drive.h"

int main(int argc, char** argv) {
  const Options options = parse_options(argc, argv);
  if (options.action != Action::dump && options.action != Action::list)
    return answer_without_dump(options);

  say("start dump.\n");
  if (!find_dump_device(g_drive_letter, nullptr)) {
    say("Can not open dump device.\n");
    wait_for_key();
    return kExitNoDevice;
  }
  // Checked before anything is sent: two dumps interleaving their commands on one device
  // would each read banks that the other selected.
  switch (claim_device()) {
    case DeviceClaim::claimed:
      break;
    case DeviceClaim::busy:
      say("The dump device is in use by another dump.\n");
      wait_for_key();
      return kExitNoDevice;
    case DeviceClaim::unavailable:
      std::fprintf(stderr, "Warning: could not claim the dump device; make sure no other dump "
                           "uses it.\n");
      break;
  }

  say("--Device information--\n");
  say("Driver label: %s\n", g_volume_label);
  say("Device firmware: %s\n", reinterpret_cast<const char*>(g_firmware_id));
  say("\r\n");

  const bool began = send_dump_begin() == 512;
  const int failed_banks = read_all_banks(began);

  const bool saved = save_image(failed_banks, options.output);
  if (failed_banks > 0) say("Dump incomplete: %d of 32 banks failed.\n", failed_banks);
  if (every_command_refused()) say("The device refused the commands (write-protected?)\n");

  say("press any key to exit.\n");
  wait_for_key();
  return saved && failed_banks == 0 ? kExitComplete : kExitFailed;
}
