// What to do when no device was found, on Windows: the device shows as a removable
// drive once it is plugged in.
#include "app/find_device.h"

const char* no_device_advice() {
  return "plug the device in and wait for its drive to appear; `msxdump --list` shows what was looked at";
}
