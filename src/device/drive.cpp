// Device discovery over the platform's volume calls.
#include "device/drive.h"

#include <cstring>

#include "device/drive_probe.h"
#include "device/transport.h"
#include "platform/api.h"

char g_drive_letter = 0;
char g_volume_label[256] = {};
std::uint8_t g_firmware_id[256] = {};

int find_dump_device(char preset_letter, const std::uint8_t* id_prefix) {
  return find_dump_device(preset_letter, id_prefix,
                          [](DriveProbe& probe) { return probe.verdict == ProbeVerdict::accepted; });
}

int find_dump_device(char preset_letter, const std::uint8_t* id_prefix, const DriveVisit& visit) {
  const auto ends_search = [&](char letter) {
    DriveProbe probe;
    probe_drive(letter, id_prefix, probe);
    return visit(probe);
  };
  if (preset_letter != 0) return ends_search(preset_letter) ? 1 : 0;

  const DWORD present = GetLogicalDrives();
  for (int bit = 3; bit <= 25; ++bit) {  // D to Z; A, B and C are never tried
    if ((present & (DWORD{1} << bit)) != 0 && ends_search(static_cast<char>('A' + bit))) return 1;
  }
  return 0;
}

int probe_drive(char letter, const std::uint8_t* id_prefix) {
  DriveProbe probe;
  return probe_drive(letter, id_prefix, probe);
}

int probe_drive(char letter, const std::uint8_t* id_prefix, DriveProbe& probe) {
  probe = DriveProbe{};
  probe.letter = letter;
  const char root[3] = {letter, ':', '\0'};
  g_drive_letter = letter;  // the identification read below takes its drive from here
  char folder[4096] = {};
  if (drive_root_folder(letter, folder, sizeof folder) != 0) probe.root_folder = folder;
  probe.type = GetDriveTypeA(root);
  if (probe.type != DRIVE_REMOVABLE) return 0;

  // Cleared first, so that a failed query never shows another drive's label.
  std::memset(g_volume_label, 0, sizeof g_volume_label);
  DWORD serial = 0;
  if (!GetVolumeInformationA(root, g_volume_label, sizeof g_volume_label, &serial, nullptr,
                             nullptr, nullptr, 0)) {
    // An empty card-reader slot: passed over before any file on it is opened, since
    // opening one would ask the system for the missing medium.
    const DWORD error = GetLastError();
    if (error == ERROR_NOT_READY || error == ERROR_NO_MEDIA_IN_DRIVE) {
      probe.verdict = ProbeVerdict::no_medium;
      return 0;
    }
    serial = 0;
  }
  probe.serial = serial;
  probe.label = g_volume_label;

  // Only a whole identification counts: a short T-DRIVER.DMP is not the device.
  if (read_driver_file(kFirmwareIdOffset, g_firmware_id, kFirmwareIdLength) != kFirmwareIdLength) {
    const char driver[] = {letter, ':', '\\', 'T', '-', 'D', 'R', 'I', 'V', 'E', 'R', '.', 'D', 'M', 'P', '\0'};
    probe.device_files = GetFileAttributesA(driver) != INVALID_FILE_ATTRIBUTES;
    probe.verdict = probe.device_files ? ProbeVerdict::no_identification : ProbeVerdict::no_device_files;
    return 0;
  }
  probe.device_files = true;
  probe.firmware = reinterpret_cast<const char*>(g_firmware_id);
  const bool matches = id_prefix == nullptr || std::memcmp(g_firmware_id, id_prefix, kIdPrefixLength) == 0;
  probe.verdict = matches ? ProbeVerdict::accepted : ProbeVerdict::other_identification;
  return matches ? 1 : 0;
}
