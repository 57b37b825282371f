// The discovery and claim step of the dump run, with its messages.
#include "app/take_device.h"

#include <cstdio>
#include <vector>

#include "app/console_io.h"
#include "device/claim.h"

namespace {

// Below "Can not open dump device.", on standard error: which drives were looked at and
// why none was taken. The text on standard output stays as it always was.
void explain_no_device(const std::vector<DriveProbe>& probes) {
  if (probes.empty()) {
    std::fprintf(stderr, "No drive from D to Z is present.\n");
    return;
  }
  std::fprintf(stderr, "Drives looked at:\n");
  for (const DriveProbe& probe : probes) std::fprintf(stderr, "  %s\n", describe_probe(probe).c_str());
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
      break;
    case DeviceSearch::not_found:
      say("Can not open dump device.\n");
      explain_no_device(probes);
      break;
  }
  return search;
}
