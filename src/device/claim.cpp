// The device claim and the discovery that honours it.
#include "device/claim.h"

#include <cstdio>

#include "device/drive.h"
#include "platform/api.h"

namespace {

HANDLE g_device_claim = nullptr;

// The system's named mutex for the volume: on Windows a kernel object that outlives no
// process; on POSIX the platform's lock file, for volumes whose file system keeps no
// locks of its own.
DeviceClaim claim_by_mutex() {
  char name[64] = {};
  std::snprintf(name, sizeof name, "Global\\msxdump-device-%08lX",
                static_cast<unsigned long>(g_volume_serial));
  HANDLE mutex = CreateMutexA(nullptr, FALSE, name);
  if (mutex == nullptr) {
    // ERROR_ACCESS_DENIED: the mutex exists and we may not open it, for one because an
    // elevated dump made it. Another dump holds the device then, as far as we can know.
    return GetLastError() == ERROR_ACCESS_DENIED ? DeviceClaim::busy : DeviceClaim::unavailable;
  }
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    return DeviceClaim::busy;
  }
  g_device_claim = mutex;
  return DeviceClaim::claimed;
}

}  // namespace

DeviceClaim claim_device() {
  release_device_claim();
  HANDLE lock = nullptr;
  switch (lock_drive_volume(g_drive_letter, &lock)) {
    case ERROR_SUCCESS:
      g_device_claim = lock;
      return DeviceClaim::claimed;
    case ERROR_LOCK_VIOLATION:
      return DeviceClaim::busy;
    case ERROR_ACCESS_DENIED:
      // The volume's root cannot be opened to check: count it as held.
      return DeviceClaim::busy;
    default:
      return claim_by_mutex();  // no lock on the volume itself
  }
}

void release_device_claim() {
  if (g_device_claim != nullptr) CloseHandle(g_device_claim);
  g_device_claim = nullptr;
}

DeviceClaim peek_device_claim() {
  const DeviceClaim claim = claim_device();
  release_device_claim();
  return claim;
}

namespace {

// Probes one drive and, when it is the device, claims it. True when the search ends.
bool try_drive(char letter, const std::uint8_t* id_prefix, std::vector<DriveProbe>* probes,
               DeviceSearch& outcome) {
  DriveProbe probe = probe_drive_record(letter, id_prefix);
  bool done = false;
  if (probe.verdict == ProbeVerdict::accepted) {
    // A listing of the drives holds the claim for a moment only (peek_device_claim).
    constexpr int kTries = 4;
    constexpr DWORD kPause = 25;  // milliseconds
    DeviceClaim claim = claim_device();
    for (int attempt = 1; attempt < kTries && claim == DeviceClaim::busy; ++attempt) {
      Sleep(kPause);
      claim = claim_device();
    }
    switch (claim) {
      case DeviceClaim::claimed:
        probe.verdict = ProbeVerdict::taken;
        outcome = DeviceSearch::claimed;
        done = true;
        break;
      case DeviceClaim::unavailable:
        probe.verdict = ProbeVerdict::taken_unclaimed;
        outcome = DeviceSearch::unclaimed;
        done = true;
        break;
      case DeviceClaim::busy:
        probe.verdict = ProbeVerdict::in_use;
        outcome = DeviceSearch::all_in_use;
        break;
    }
  }
  if (probes != nullptr) probes->push_back(std::move(probe));
  return done;
}

}  // namespace

DeviceSearch find_free_dump_device(char preset_letter, const std::uint8_t* id_prefix,
                                   std::vector<DriveProbe>* probes) {
  DeviceSearch outcome = DeviceSearch::not_found;
  if (preset_letter != 0) {
    try_drive(preset_letter, id_prefix, probes, outcome);
    return outcome;
  }
  const DWORD present = GetLogicalDrives();
  for (int bit = 3; bit <= 25; ++bit) {  // D to Z; A, B and C are never tried
    if ((present & (DWORD{1} << bit)) != 0 &&
        try_drive(static_cast<char>('A' + bit), id_prefix, probes, outcome))
      break;
  }
  return outcome;
}
