// The drive listing, built on the records that discovery keeps of every drive it probes.
#include "app/list_drives.h"

#include <cstdio>
#include <vector>

#include "app/exit_status.h"
#include "device/drive_probe.h"

int list_drives(char only) {
  const std::vector<DriveProbe> probes =
      only != 0 ? std::vector<DriveProbe>{probe_drive_record(only, nullptr)} : describe_drives(nullptr);
  bool found = false;
  if (probes.empty()) std::printf("No drive from D to Z is present.\n");
  for (const DriveProbe& probe : probes) {
    std::printf("%s\n", describe_probe(probe).c_str());
    found = found || probe.verdict == ProbeVerdict::accepted;
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) return kExitFailed;
  return found ? kExitComplete : kExitNoDevice;
}
