// The drive listing, built on the records that discovery keeps of every drive it probes.
#include "app/list_drives.h"

#include <cstdio>
#include <vector>

#include "app/exit_status.h"
#include "device/claim.h"
#include "device/drive_probe.h"

namespace {

// A device that a dump holds is said to be in use, as the dump would be told.
void mark_devices_in_use(std::vector<DriveProbe>& probes) {
  for (DriveProbe& probe : probes) {
    if (probe.verdict != ProbeVerdict::accepted) continue;
    // The claim is keyed by what probing the drive leaves in the globals.
    if (probe_drive_record(probe.letter, nullptr).verdict != ProbeVerdict::accepted) continue;
    if (peek_device_claim() == DeviceClaim::busy) probe.verdict = ProbeVerdict::in_use;
  }
}

}  // namespace

int list_drives(char only) {
  std::vector<DriveProbe> probes =
      only != 0 ? std::vector<DriveProbe>{probe_drive_record(only, nullptr)} : describe_drives(nullptr);
  mark_devices_in_use(probes);
  bool found = false;
  if (probes.empty()) std::printf("No drive from D to Z is present.\n");
  for (const DriveProbe& probe : probes) {
    std::printf("%s\n", describe_probe(probe).c_str());
    found = found || probe.verdict == ProbeVerdict::accepted;
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) return kExitFailed;
  return found ? kExitComplete : kExitNoDevice;
}
