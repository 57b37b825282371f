// Finding the dump device and claiming it for this run, before anything is sent to it.
#pragma once

// The device is found and claimed: the run goes on.
inline constexpr int kDeviceTaken = -1;

// Looks for a device that no other dump holds (only at preset_letter when it is not 0)
// and claims it. Returns kDeviceTaken, or, having said why and waited for a key, the
// exit status: no device found, or every device found in use by another dump.
int take_dump_device(char preset_letter);
