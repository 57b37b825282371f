// Where openMSX keeps softwaredb.xml on Windows: the user's Documents\openMSX\share,
// then the share folder of an install under Program Files. A 32-bit program sees the
// 32-bit Program Files as %ProgramFiles%; %ProgramW6432% names the 64-bit one, where a
// 64-bit openMSX installs. Every path is asked for and opened through the wide calls
// and carried as UTF-8, so a Documents folder with any name is found.
#include <windows.h>
#include <shlobj.h>
#include <io.h>

#include <algorithm>
#include <cstdlib>

#include "info/system.h"
#include "platform/api.h"
#include "wide_text.h"

namespace msxdump::info {

namespace {

std::string environment_value(const wchar_t* name) {
  wchar_t value[MAX_PATH];
  const DWORD length = GetEnvironmentVariableW(name, value, MAX_PATH);
  return length > 0 && length < MAX_PATH ? to_utf8(value, length) : std::string();
}

void add_unique(std::vector<std::string>& locations, const std::string& folder) {
  if (folder.empty()) return;
  const std::string path = folder + "\\openMSX\\share\\softwaredb.xml";
  for (const auto& known : locations) {
    if (lstrcmpiW(to_wide(known).c_str(), to_wide(path).c_str()) == 0) return;
  }
  locations.push_back(path);
}

}  // namespace

// MAME for Windows is unpacked wherever its user likes, with no installer to find it by:
// its hash folder is given with --mame DIR.
std::vector<std::string> mame_hash_folders() { return {}; }

// As openMSX does, %OPENMSX_USER_DATA% and %OPENMSX_SYSTEM_DATA%, when set, replace the
// user's share folder and the installed one.
std::vector<std::string> software_database_locations() {
  std::vector<std::string> locations;
  const std::string user = environment_value(L"OPENMSX_USER_DATA");
  wchar_t documents[MAX_PATH];
  if (!user.empty()) {
    locations.push_back(user + "\\softwaredb.xml");
  } else if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, documents))) {
    add_unique(locations, to_utf8(documents, lstrlenW(documents)));
  }
  const std::string system = environment_value(L"OPENMSX_SYSTEM_DATA");
  if (!system.empty()) {
    locations.push_back(system + "\\softwaredb.xml");
    return locations;
  }
  add_unique(locations, environment_value(L"ProgramW6432"));
  add_unique(locations, environment_value(L"ProgramFiles"));
  add_unique(locations, environment_value(L"ProgramFiles(x86)"));
  return locations;
}

namespace {

// The volume and file index of an existing file; false when it cannot be opened. Opening
// asks for no access to the data, so a file that another program holds open still counts.
bool file_identity(const std::string& path, BY_HANDLE_FILE_INFORMATION& information) {
  if (path.empty()) return false;
  HANDLE file = create_user_file(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool ok = GetFileInformationByHandle(file, &information) != FALSE;
  CloseHandle(file);
  return ok;
}

}  // namespace

bool same_existing_file(const std::string& a, const std::string& b) {
  BY_HANDLE_FILE_INFORMATION first{}, second{};
  if (!file_identity(a, first) || !file_identity(b, second)) return false;
  return first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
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

// A console answers GetConsoleMode; a file, a pipe or NUL (which _isatty takes for a
// character device) does not.
bool is_terminal(std::FILE* stream) {
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

bool write_text(std::FILE* stream, const std::string& text) {
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) {
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size() &&
           std::fflush(stream) == 0 && !std::ferror(stream);
  }
  // Whatever the stream held before goes first, in its order.
  if (std::fflush(stream) != 0) return false;
  const std::wstring wide = to_wide(text, true);
  if (!text.empty() && wide.empty()) return false;
  // In pieces: a console takes only so much in one call.
  constexpr std::size_t kPiece = 8192;
  for (std::size_t at = 0; at < wide.size();) {
    std::size_t length = std::min(kPiece, wide.size() - at);
    // Never between the two halves of a surrogate pair.
    if (length < wide.size() - at && IS_HIGH_SURROGATE(wide[at + length - 1])) --length;
    DWORD written = 0;
    if (!WriteConsoleW(handle, wide.data() + at, static_cast<DWORD>(length), &written, nullptr) ||
        written == 0)
      return false;
    at += written;
  }
  return true;
}

}  // namespace msxdump::info
