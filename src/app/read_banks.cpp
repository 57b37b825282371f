// The bank loop of the dump run.
#include "app/read_banks.h"

#include <cstdint>

#include "app/console_io.h"
#include "app/dump_commands.h"

int read_all_banks(bool began) {
  int failed = 0;
  // After one failure no later bank is trusted: a device that dropped out and came back
  // has forgotten the begin command, and its open bus then reads like data.
  bool trusted = began;
  for (std::uint32_t bank = 0; bank < kBankCount; ++bank) {
    const bool selected = send_write_byte(kBankSelectAddress, bank) == 512;
    const bool read = read_dump_block(0, g_dump_image + bank * kBankSize, kBankSize) == kBankSize;
    trusted = trusted && selected && read;
    if (!trusted) ++failed;
    say("%d/32 dumped\r", static_cast<int>(bank + 1));
  }
  say("\n");
  return failed;
}
