// Where openMSX keeps softwaredb.xml on Windows: the user's Documents\openMSX\share,
// then the share folder of an install under Program Files. A 32-bit program sees the
// 32-bit Program Files as %ProgramFiles%; %ProgramW6432% names the 64-bit one, where a
// 64-bit openMSX installs.
#include <windows.h>
#include <shlobj.h>

#include <cstdlib>

#include "info/system.h"

namespace msxdump::info {

namespace {

std::string environment_value(const char* name) {
  char value[MAX_PATH];
  const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
  return length > 0 && length < sizeof value ? std::string(value, length) : std::string();
}

void add_unique(std::vector<std::string>& locations, const std::string& folder) {
  if (folder.empty()) return;
  const std::string path = folder + "\\openMSX\\share\\softwaredb.xml";
  for (const auto& known : locations) {
    if (lstrcmpiA(known.c_str(), path.c_str()) == 0) return;
  }
  locations.push_back(path);
}

}  // namespace

std::vector<std::string> software_database_locations() {
  std::vector<std::string> locations;
  char documents[MAX_PATH];
  if (SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, documents))) {
    add_unique(locations, documents);
  }
  add_unique(locations, environment_value("ProgramW6432"));
  add_unique(locations, environment_value("ProgramFiles"));
  add_unique(locations, environment_value("ProgramFiles(x86)"));
  return locations;
}

namespace {

UINT g_saved_output_code_page = 0;

void restore_output_code_page() { SetConsoleOutputCP(g_saved_output_code_page); }

}  // namespace

// The report is UTF-8 (titles carry accents and other letters); a console shows it right
// only with its output code page set so. The console outlives us, so its code page is
// put back at exit. A redirected output gets the bytes unchanged.
void prepare_console_for_utf8() {
  DWORD mode = 0;
  if (!GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode)) return;
  g_saved_output_code_page = GetConsoleOutputCP();
  if (g_saved_output_code_page == CP_UTF8 || !SetConsoleOutputCP(CP_UTF8)) return;
  std::atexit(restore_output_code_page);
}

}  // namespace msxdump::info
