// Device discovery over the platform's volume calls.
#include "device/drive.h"

#include <cstdio>
#include <cstring>

#include "device/transport.h"
#include "platform/api.h"

char g_drive_letter = 0;
char g_volume_label[256] = {};
std::uint32_t g_volume_serial = 0;
std::uint8_t g_firmware_id[256] = {};

int find_dump_device(char preset_letter, const std::uint8_t* id_prefix) {
  if (preset_letter != 0) return probe_drive(preset_letter, id_prefix) ? 1 : 0;

  const DWORD present = GetLogicalDrives();
  for (int bit = 3; bit <= 25; ++bit) {  // D to Z; A, B and C are never tried
    if ((present & (DWORD{1} << bit)) != 0 && probe_drive(static_cast<char>('A' + bit), id_prefix))
      return 1;
  }
  return 0;
}

int probe_drive(char letter, const std::uint8_t* id_prefix) {
  const char root[3] = {letter, ':', '\0'};
  g_drive_letter = letter;  // the identification read below takes its drive from here
  if (GetDriveTypeA(root) != DRIVE_REMOVABLE) return 0;

  // Cleared first, so that a failed query never shows another drive's label.
  std::memset(g_volume_label, 0, sizeof g_volume_label);
  DWORD serial = 0;
  if (!GetVolumeInformationA(root, g_volume_label, sizeof g_volume_label, &serial, nullptr,
                             nullptr, nullptr, 0)) {
    // An empty card-reader slot: passed over before any file on it is opened, since
    // opening one would ask the system for the missing medium.
    const DWORD error = GetLastError();
    if (error == ERROR_NOT_READY || error == ERROR_NO_MEDIA_IN_DRIVE) return 0;
    serial = 0;
  }
  g_volume_serial = serial;

  // Only a whole identification counts: a short T-DRIVER.DMP is not the device.
  if (read_driver_file(kFirmwareIdOffset, g_firmware_id, kFirmwareIdLength) != kFirmwareIdLength)
    return 0;
  if (id_prefix == nullptr) return 1;
  return std::memcmp(g_firmware_id, id_prefix, kIdPrefixLength) == 0 ? 1 : 0;
}

namespace {

HANDLE g_device_claim = nullptr;

}  // namespace

DeviceClaim claim_device() {
  release_device_claim();
  char name[64] = {};
  std::snprintf(name, sizeof name, "Global\\msxdump-device-%08lX",
                static_cast<unsigned long>(g_volume_serial));
  HANDLE mutex = CreateMutexA(nullptr, FALSE, name);
  if (mutex == nullptr) return DeviceClaim::unavailable;
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    return DeviceClaim::busy;
  }
  g_device_claim = mutex;
  return DeviceClaim::claimed;
}

void release_device_claim() {
  if (g_device_claim != nullptr) CloseHandle(g_device_claim);
  g_device_claim = nullptr;
}
