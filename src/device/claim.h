// One dump per device: the claim that a run holds on its device, and discovery that
// passes over devices that other dumps hold.
#pragma once

#include <cstdint>
#include <vector>

#include "device/drive_probe.h"

// Claims the device last probed for this process, so that no two dumps ever use one
// device at once. Nothing is written anywhere for it. Where the system can lock the
// volume itself (POSIX: flock on its root folder), that lock is the claim; elsewhere
// (Windows) it is a named mutex keyed by the volume serial. The claim holds until
// release_device_claim or the end of the process.
enum class DeviceClaim {
  claimed,      // this process now has the device
  busy,         // another process has it, or a claim is there that cannot be checked
  unavailable,  // the system offers no lock at all: nothing is known either way
};
DeviceClaim claim_device();
void release_device_claim();

// Whether another dump holds the device last probed: the claim is taken and let go at
// once, for a listing of the drives. A dump that starts at that very moment is not
// turned away for it: claim_device's callers in discovery try a held claim again a few
// times over a moment before they pass the device over.
DeviceClaim peek_device_claim();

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
