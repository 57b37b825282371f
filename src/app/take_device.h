// Finding the dump device and claiming it for this run, before anything is sent to it.
#pragma once

#include "device/claim.h"

// Looks for a device that no other dump holds (only at preset_letter when it is not 0)
// and claims it, saying why when none is taken (a device taken where the system offers
// no claim is warned of). The caller waits for the key.
DeviceSearch take_dump_device(char preset_letter);
