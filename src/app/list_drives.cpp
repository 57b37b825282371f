// The drive listing, built on the records that discovery keeps of every drive it probes
// (describe_drives, which also says which device another dump holds).
#include "app/list_drives.h"

#include <cstdio>
#include <vector>

#include "app/exit_status.h"
#include "device/claim.h"
#include "device/drive_probe.h"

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
