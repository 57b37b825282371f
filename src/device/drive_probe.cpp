// Probe records over the same platform calls as discovery.
#include "device/drive_probe.h"

#include <cstdio>
#include <cstring>

#include "device/drive.h"
#include "device/transport.h"

DriveProbe probe_drive_record(char letter, const std::uint8_t* id_prefix) {
  DriveProbe probe;
  probe.letter = letter;
  const char root[3] = {letter, ':', '\0'};
  g_drive_letter = letter;  // the identification read below takes its drive from here
  char folder[4096] = {};
  if (drive_root_folder(letter, folder, sizeof folder) != 0) probe.root_folder = folder;
  probe.type = GetDriveTypeA(root);
  if (probe.type != DRIVE_REMOVABLE) return probe;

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
      return probe;
    }
    serial = 0;
  }
  g_volume_serial = serial;
  probe.label = g_volume_label;

  // Only a whole identification counts: a short T-DRIVER.DMP is not the device.
  if (read_driver_file(kFirmwareIdOffset, g_firmware_id, kFirmwareIdLength) != kFirmwareIdLength) {
    const char driver[] = {letter, ':', '\\', 'T', '-', 'D', 'R', 'I', 'V', 'E', 'R', '.', 'D', 'M', 'P', '\0'};
    probe.device_files = GetFileAttributesA(driver) != INVALID_FILE_ATTRIBUTES;
    probe.verdict = probe.device_files ? ProbeVerdict::no_identification : ProbeVerdict::no_device_files;
    return probe;
  }
  probe.device_files = true;
  probe.firmware = reinterpret_cast<const char*>(g_firmware_id);
  const bool matches = id_prefix == nullptr || std::memcmp(g_firmware_id, id_prefix, kIdPrefixLength) == 0;
  probe.verdict = matches ? ProbeVerdict::accepted : ProbeVerdict::other_identification;
  return probe;
}

std::vector<DriveProbe> describe_drives(const std::uint8_t* id_prefix) {
  std::vector<DriveProbe> probes;
  const DWORD present = GetLogicalDrives();
  for (int bit = 3; bit <= 25; ++bit) {  // D to Z, as discovery looks
    if ((present & (DWORD{1} << bit)) != 0)
      probes.push_back(probe_drive_record(static_cast<char>('A' + bit), id_prefix));
  }
  return probes;
}

const char* drive_type_name(UINT type) {
  switch (type) {
    case DRIVE_REMOVABLE: return "removable";
    case DRIVE_FIXED: return "fixed";
    case DRIVE_CDROM: return "cdrom";
    case DRIVE_REMOTE: return "remote";
    case DRIVE_RAMDISK: return "ramdisk";
    case DRIVE_NO_ROOT_DIR: return "none";
    default: return "unknown";
  }
}

const char* verdict_text(ProbeVerdict verdict) {
  switch (verdict) {
    case ProbeVerdict::accepted: return "the dump device";
    case ProbeVerdict::taken: return "the dump device, taken";
    case ProbeVerdict::taken_unclaimed: return "the dump device, taken without a claim";
    case ProbeVerdict::in_use: return "the dump device, in use by another dump";
    case ProbeVerdict::not_removable: return "not a removable drive";
    case ProbeVerdict::no_medium: return "no medium in the drive";
    case ProbeVerdict::no_device_files: return "no T-DRIVER.DMP in its root";
    case ProbeVerdict::no_identification:
      return "T-DRIVER.DMP holds no whole firmware identification at 0x8000";
    case ProbeVerdict::other_identification: return "another device's firmware identification";
  }
  return "";
}

namespace {

// Control characters and bytes above 0x7E as \xNN, so that a line stays one line.
std::string printable(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') {
      out += c;
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    }
  }
  return out;
}

}  // namespace

std::string describe_probe(const DriveProbe& probe) {
  std::string line(1, probe.letter);
  line += ": ";
  line += drive_type_name(probe.type);
  if (probe.type == DRIVE_REMOVABLE) line += " \"" + printable(probe.label) + "\"";
  if (!probe.root_folder.empty()) line += " at " + printable(probe.root_folder);
  line += ": ";
  line += verdict_text(probe.verdict);
  if (!probe.firmware.empty()) line += " (firmware \"" + printable(probe.firmware) + "\")";
  return line;
}
