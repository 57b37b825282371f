// Device discovery over the platform's volume calls.
#include "device/drive.h"

#include <cstring>

#include "device/transport.h"
#include "platform/api.h"

char g_drive_letter = 0;
char g_volume_label[256] = {};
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
  GetVolumeInformationA(root, g_volume_label, sizeof g_volume_label, nullptr, nullptr, nullptr,
                        nullptr, 0);

  // Only a whole identification counts: a short T-DRIVER.DMP is not the device.
  if (read_driver_file(kFirmwareIdOffset, g_firmware_id, kFirmwareIdLength) != kFirmwareIdLength)
    return 0;
  if (id_prefix == nullptr) return 1;
  return std::memcmp(g_firmware_id, id_prefix, kIdPrefixLength) == 0 ? 1 : 0;
}
