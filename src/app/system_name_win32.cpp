// The Windows version from ntdll's RtlGetVersion, which tells the truth where
// GetVersionEx answers as the program's manifest allows; under Wine, Wine's own version
// is added, since Wine answers as the Windows it stands in for.
#include <windows.h>

#include <cstdio>

#include "app/system_name.h"

std::string system_name() {
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  if (ntdll == nullptr) return "Windows";
  using GetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
  using WineVersion = const char*(CDECL*)();
  const auto get_version = reinterpret_cast<GetVersion>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
  const auto wine_version = reinterpret_cast<WineVersion>(reinterpret_cast<void*>(GetProcAddress(ntdll, "wine_get_version")));
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  char text[96] = "Windows";
  if (get_version != nullptr && get_version(&version) == 0) {
    std::snprintf(text, sizeof text, "Windows %lu.%lu.%lu", static_cast<unsigned long>(version.dwMajorVersion),
                  static_cast<unsigned long>(version.dwMinorVersion), static_cast<unsigned long>(version.dwBuildNumber));
  }
  std::string name = text;
  if (wine_version != nullptr) name += std::string(" (Wine ") + wine_version() + ")";
  return name;
}
