// Probe records in words, for the line that says why no device was taken and for a
// listing of the drives.
#include "device/drive_probe.h"

#include "host/shown_text.h"

// Puts a probe record into words for a person. describe_probe builds the line from left to right,
// taking fixed words from drive_type_name and verdict_text, and passes the label, folder and
// firmware through shown_text before they join it. Both lookups return string literals, so a
// caller may keep the pointer and must not free it.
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
  // The switch has no default, so a compiler that checks enum switches can point out a verdict
  // added without words. Only a value outside the enum gets here.
  return "";
}

std::string describe_probe(const DriveProbe& probe) {
  std::string line(1, probe.letter);
  line += ": ";
  line += drive_type_name(probe.type);
  // A removable drive keeps its quotes even when the label is empty.
  if (probe.type == DRIVE_REMOVABLE) line += " \"" + shown_text(probe.label, ShownBytes::ascii) + "\"";
  if (!probe.root_folder.empty()) line += " at " + shown_text(probe.root_folder, ShownBytes::ascii);
  line += ": ";
  line += verdict_text(probe.verdict);
  if (!probe.firmware.empty()) line += " (firmware \"" + shown_text(probe.firmware, ShownBytes::ascii) + "\")";
  return line;
}
