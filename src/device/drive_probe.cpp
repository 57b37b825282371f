// Probe records over the same platform calls as discovery.
#include "device/drive_probe.h"

#include <cstdio>
#include <cstring>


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
