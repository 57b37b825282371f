// Finding the dump device: claiming it for this run before anything is sent to it, or
// only listing the drives (--list).
#pragma once

#include "device/claim.h"

// Looks for a device that no other dump holds (only at preset_letter when it is not 0)
// and claims it, saying why when none is taken (a device taken where the system offers
// no claim is warned of). The caller waits for the key.
DeviceSearch take_dump_device(char preset_letter);

// msxdump --list: the drives from D to Z, or only drive `only` when it is not 0, one line
// each on standard output, with why each was or was not taken as the dump device. It
// only looks: no command is sent, nothing is claimed. Returns 0 when one of them is the
// device, 1 when none is, 2 when the listing could not be written.
int list_drives(char only);

// What a person can do when no device was found: one clause without a full stop. The
// build picks find_device_posix.cpp or find_device_win32.cpp.
const char* no_device_advice();
