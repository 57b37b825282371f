// Finding the dump device and claiming it for this run, before anything is sent to it.
#pragma once

enum class DeviceTake {
  taken,      // found and claimed (or unclaimable, as said on stderr): the run goes on
  not_found,  // no device: said so, with the drives looked at
  in_use,     // every device found is held by another dump: said so
};

// Looks for a device that no other dump holds (only at preset_letter when it is not 0)
// and claims it, saying why when none is taken. The caller waits for the key.
DeviceTake take_dump_device(char preset_letter);
