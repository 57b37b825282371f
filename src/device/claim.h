// One dump per device: the claim that a run holds on its device, and the two searches
// over discovery's one loop (drive.h) that weigh it: the run's, which claims the device,
// and the listing's, which only looks whether another dump holds it.
#pragma once

#include <cstdint>
#include <vector>

#include "device/drive_probe.h"

// Claims the probed device for this process, so that no two dumps ever use one device
// at once. Nothing is written anywhere for it. Where the system can lock the
// volume itself (POSIX: flock on its root folder), that lock is the claim; elsewhere
// (Windows) it is a named mutex keyed by the volume serial. The claim holds until
// release_device_claim or the end of the process.
enum class DeviceClaim {
  claimed,      // this process now has the device
  busy,         // another process has it, or a claim is there that cannot be checked
  unavailable,  // the system offers no lock at all: nothing is known either way
};
DeviceClaim claim_device(const DriveProbe& device);
void release_device_claim();

// What a search for a free device came to.
enum class DeviceSearch {
  claimed,     // a device was found and claimed; the globals describe it
  unclaimed,   // a device was found where the system offers no claim at all
  all_in_use,  // every device found is held by another dump
  not_found,   // no drive holds a device
};

// As find_dump_device, but a device that another dump holds is passed over and the
// search goes on to the next drive. With a preset letter only that drive is probed.
// Each drive looked at is recorded in *probes, when given, with its verdict.
DeviceSearch find_free_dump_device(char preset_letter, const std::uint8_t* id_prefix,
                                   std::vector<DriveProbe>* probes);

// Every present drive from D to Z, or only drive `only` when it is not 0, for a listing:
// nothing is claimed, and a device that another dump holds is `in_use`. Sends nothing
// to any drive.
std::vector<DriveProbe> describe_drives(char only, const std::uint8_t* id_prefix);
