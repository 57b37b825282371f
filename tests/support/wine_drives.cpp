// Drive letters under Wine, through the mount manager's define-drive request, the one
// that Wine's own configuration tool uses. Unlike a dosdevices link made by hand, which
// a running Wine session notices only after it has restarted, the mount manager's
// change is seen by every program at once, type and all.
#include "wine_drives.h"

#include <winioctl.h>

#include <cstring>
#include <vector>

namespace msxdump::test::wine {
namespace {

// Wine's extension of the mount manager's requests (Wine's include/ddk/mountmgr.h).
constexpr DWORD kDefineUnixDrive =
    CTL_CODE(static_cast<DWORD>('m'), 32, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS);

// Request layout of Wine 8; the strings (8-bit Unix paths) follow the record, and each
// offset counts from its start. A drive without a mount point is taken away.
struct UnixDriveRequest {
  ULONG size;
  ULONG type;  // a DRIVE_* value
  ULONG fs_type;
  DWORD serial;
  ULONGLONG unix_dev;
  WCHAR letter;  // lower case
  USHORT mount_point_offset;
  USHORT device_offset;
  USHORT label_offset;
};
static_assert(sizeof(UnixDriveRequest) == 32, "the layout that Wine's mount manager reads");

using UnixFileNameFunction = char*(__cdecl*)(const wchar_t*);

FARPROC wine_export(const char* module, const char* name) {
  const HMODULE handle = GetModuleHandleA(module);
  return handle != nullptr ? GetProcAddress(handle, name) : nullptr;
}

bool send_drive_request(char letter, UINT type, const std::string& unix_folder) {
  std::vector<char> request(sizeof(UnixDriveRequest) + unix_folder.size() + 1, 0);
  UnixDriveRequest header{};
  header.size = static_cast<ULONG>(request.size());
  header.type = type;
  header.letter = static_cast<WCHAR>(letter - 'A' + 'a');
  if (!unix_folder.empty()) {
    header.mount_point_offset = sizeof(UnixDriveRequest);
    std::memcpy(request.data() + sizeof header, unix_folder.c_str(), unix_folder.size() + 1);
  } else {
    header.size = sizeof header;
  }
  std::memcpy(request.data(), &header, sizeof header);

  HANDLE manager = CreateFileW(L"\\\\.\\MountPointManager", GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (manager == INVALID_HANDLE_VALUE) return false;
  DWORD returned = 0;
  const BOOL done = DeviceIoControl(manager, kDefineUnixDrive, request.data(), header.size,
                                    nullptr, 0, &returned, nullptr);
  CloseHandle(manager);
  return done != FALSE;
}

bool valid_letter(char letter) { return letter >= 'A' && letter <= 'Z'; }

}  // namespace

bool running_under_wine() { return wine_export("ntdll.dll", "wine_get_version") != nullptr; }

std::string unix_path(const std::filesystem::path& windows_path) {
  const auto convert = reinterpret_cast<UnixFileNameFunction>(
      reinterpret_cast<void*>(wine_export("kernel32.dll", "wine_get_unix_file_name")));
  if (convert == nullptr) return {};
  const std::filesystem::path absolute = std::filesystem::absolute(windows_path);
  if (char* name = convert(absolute.wstring().c_str())) {
    std::string result(name);
    HeapFree(GetProcessHeap(), 0, name);
    return result;
  }
  // Wine maps a missing last component, but not a deeper missing path.
  if (!absolute.has_parent_path() || absolute.parent_path() == absolute) return {};
  const std::string parent = unix_path(absolute.parent_path());
  if (parent.empty()) return {};
  return parent + (parent.back() == '/' ? "" : "/") + absolute.filename().string();
}

bool define_drive(char letter, UINT type, const std::string& unix_folder) {
  return valid_letter(letter) && !unix_folder.empty() && send_drive_request(letter, type, unix_folder);
}

bool remove_drive(char letter) {
  if (!valid_letter(letter) || !send_drive_request(letter, DRIVE_NO_ROOT_DIR, "")) return false;
  const char device[3] = {letter, ':', '\0'};
  DefineDosDeviceA(DDD_REMOVE_DEFINITION, device, nullptr);  // absent already is fine
  return true;
}

}  // namespace msxdump::test::wine
