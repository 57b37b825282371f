// The device claim and the discovery that honours it.
#include "device/claim.h"

#include <cstdio>
#include <utility>

#include "device/drive.h"
#include "platform/api.h"

namespace {

HANDLE g_device_claim = nullptr;

// The system's named mutex for the volume: on Windows a kernel object that outlives no
// process; on POSIX the platform's lock file, for volumes whose file system keeps no
// locks of its own.
DeviceClaim claim_by_mutex(std::uint32_t serial) {
  char name[64] = {};
  std::snprintf(name, sizeof name, "Global\\msxdump-device-%08lX", static_cast<unsigned long>(serial));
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

DeviceClaim claim_device(const DriveProbe& device) {
  release_device_claim();
  HANDLE lock = nullptr;
  switch (lock_drive_volume(device.letter, &lock)) {
    case ERROR_SUCCESS:
      g_device_claim = lock;
      return DeviceClaim::claimed;
    case ERROR_LOCK_VIOLATION:
      return DeviceClaim::busy;
    case ERROR_ACCESS_DENIED:
      // The volume's root cannot be opened to check: count it as held.
      return DeviceClaim::busy;
    default:
      return claim_by_mutex(device.serial);  // no lock on the volume itself
  }
}

void release_device_claim() {
  if (g_device_claim != nullptr) CloseHandle(g_device_claim);
  g_device_claim = nullptr;
}

namespace {

// The claim and the busy check, layered over discovery here alone. A drive that holds
// the device is claimed (hold) or its claim taken and let go at once (a listing);
// the verdict then says what became of it.
void weigh_claim(DriveProbe& probe, bool hold) {
  if (probe.verdict != ProbeVerdict::accepted) return;
  if (!hold) {
    const DeviceClaim claim = claim_device(probe);
    release_device_claim();
    if (claim == DeviceClaim::busy) probe.verdict = ProbeVerdict::in_use;
    return;
  }
  // A listing holds the claim for a moment only: a held claim is tried again a few times
  // over a moment before the device is passed over.
  constexpr int kTries = 4;
  constexpr DWORD kPause = 25;  // milliseconds
  DeviceClaim claim = claim_device(probe);
  for (int attempt = 1; attempt < kTries && claim == DeviceClaim::busy; ++attempt) {
    Sleep(kPause);
    claim = claim_device(probe);
  }
  switch (claim) {
    case DeviceClaim::claimed: probe.verdict = ProbeVerdict::taken; break;
    case DeviceClaim::unavailable: probe.verdict = ProbeVerdict::taken_unclaimed; break;
    case DeviceClaim::busy: probe.verdict = ProbeVerdict::in_use; break;
  }
}

}  // namespace

DeviceSearch find_free_dump_device(char preset_letter, const std::uint8_t* id_prefix,
                                   std::vector<DriveProbe>* probes) {
  DeviceSearch outcome = DeviceSearch::not_found;
  find_dump_device(preset_letter, id_prefix, [&](DriveProbe& probe) {
    weigh_claim(probe, true);
    if (probe.verdict == ProbeVerdict::in_use) outcome = DeviceSearch::all_in_use;
    if (probe.verdict == ProbeVerdict::taken) outcome = DeviceSearch::claimed;
    if (probe.verdict == ProbeVerdict::taken_unclaimed) outcome = DeviceSearch::unclaimed;
    const bool taken = probe.verdict == ProbeVerdict::taken || probe.verdict == ProbeVerdict::taken_unclaimed;
    if (probes != nullptr) probes->push_back(std::move(probe));
    return taken;
  });
  return outcome;
}

std::vector<DriveProbe> describe_drives(char only, const std::uint8_t* id_prefix) {
  std::vector<DriveProbe> probes;
  find_dump_device(only, id_prefix, [&](DriveProbe& probe) {
    weigh_claim(probe, false);
    probes.push_back(std::move(probe));
    return false;
  });
  return probes;
}
