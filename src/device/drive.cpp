// Device discovery over the platform's volume calls.
#include "device/drive.h"

#include "device/drive_probe.h"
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
  return probe_drive_record(letter, id_prefix).verdict == ProbeVerdict::accepted ? 1 : 0;
}
