// Drive letters under Wine: a Unix folder shown to Windows programs as a drive of a
// chosen type, through Wine's mount manager. Windows itself has no such thing, so every
// operation here fails there (running_under_wine() tells which).
#pragma once

#include <filesystem>
#include <string>

#include "platform/api.h"

namespace msxdump::test::wine {

bool running_under_wine();

// The Unix path of a Windows path ("C:\users\..." or "Z:\tmp\..."); the folder itself
// need not exist. Empty when Wine cannot map it.
std::string unix_path(const std::filesystem::path& windows_path);

// Makes the letter stand for the Unix folder, as a drive of the given DRIVE_* type.
// The mount manager links dosdevices/<letter>: to the folder, records the type under
// HKLM\Software\Wine\Drives and tells the running session at once. It reads the
// volume label from a ".windows-label" file in the folder when it defines the drive.
bool define_drive(char letter, UINT type, const std::string& unix_folder);

// Takes the letter away: the mount manager's drive, and the DOS device name that
// GetLogicalDrives still reports after the mount manager has dropped the drive.
bool remove_drive(char letter);

}  // namespace msxdump::test::wine
