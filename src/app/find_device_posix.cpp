// What to do when no device was found, on Linux and macOS: the device is a volume that
// must be mounted, or a folder that MSXDUMP_DRIVES names.
#include "app/find_device.h"

const char* no_device_advice() {
  return "mount the device, or name its folder in MSXDUMP_DRIVES; `msxdump --list` shows what was looked at";
}
