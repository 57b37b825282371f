// The discovery and claim step of the dump run, with its messages, and the drive
// listing, both built on the records that discovery keeps of every drive it probes.
#include "app/find_device.h"

#include <cstdio>
#include <vector>

#include "app/console_io.h"
#include "app/exit_status.h"
#include "device/claim.h"
#include "device/drive_probe.h"

namespace {

// Below "Can not open dump device.", on standard error: which drives were looked at and
// why none was taken. The text on standard output stays as it always was.
// The last line says what to do next.
void explain_no_device(const std::vector<DriveProbe>& probes) {
  if (probes.empty()) {
    std::fprintf(stderr, "No drive from D to Z is present: %s.\n", no_device_advice());
    return;
  }
  std::fprintf(stderr, "Drives looked at:\n");
  for (const DriveProbe& probe : probes) std::fprintf(stderr, "  %s\n", describe_probe(probe).c_str());
  std::fprintf(stderr, "None of them is the dump device: %s.\n", no_device_advice());
}

}  // namespace

DeviceSearch take_dump_device(char preset_letter) {
  // Claimed before anything is sent: two dumps interleaving their commands on one device
  // would each read banks that the other selected. A device that another dump holds is
  // passed over.
  std::vector<DriveProbe> probes;
  const DeviceSearch search = find_free_dump_device(preset_letter, nullptr, &probes);
  switch (search) {
    case DeviceSearch::claimed:
      break;
    case DeviceSearch::unclaimed:
      std::fprintf(stderr, "Warning: this system offers no lock to claim the dump device; make "
                           "sure no other dump uses it.\n");
      break;
    case DeviceSearch::all_in_use:
      say("The dump device is in use by another dump.\n");
      std::fprintf(stderr, "Let the other dump end, or put the cartridge in another device; "
                           "the claim ends with that dump's process.\n");
      break;
    case DeviceSearch::not_found:
      say("Can not open dump device.\n");
      explain_no_device(probes);
      break;
  }
  return search;
}

int list_drives(char only) {
  const std::vector<DriveProbe> probes = describe_drives(only, nullptr);
  bool found = false;
  if (probes.empty()) std::printf("No drive from D to Z is present.\n");
  for (const DriveProbe& probe : probes) {
    std::printf("%s\n", describe_probe(probe).c_str());
    found = found || probe.verdict == ProbeVerdict::accepted;
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) return kExitFailed;
  return found ? kExitComplete : kExitNoDevice;
}
