// msxdump-info's file calls on Windows: the wide calls, with the UTF-8 path converted.
// A path that is no UTF-8 names no file (ERROR_INVALID_NAME).
#include "info/host_files.h"

#include "wide_text.h"

namespace msxdump::info {

namespace {

bool usable(const std::string& path, const std::wstring& wide) {
  if (!path.empty() && wide.empty()) {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  return true;
}

}  // namespace

HANDLE open_host_file(const std::string& path, DWORD access, DWORD share, DWORD disposition,
                      DWORD flags) {
  const std::wstring wide = to_wide(path);
  if (!usable(path, wide)) return INVALID_HANDLE_VALUE;
  return CreateFileW(wide.c_str(), access, share, nullptr, disposition, flags, nullptr);
}

bool delete_host_file(const std::string& path) {
  const std::wstring wide = to_wide(path);
  return usable(path, wide) && DeleteFileW(wide.c_str()) != FALSE;
}

bool replace_host_file(const std::string& from, const std::string& to) {
  const std::wstring wide_from = to_wide(from);
  const std::wstring wide_to = to_wide(to);
  return usable(from, wide_from) && usable(to, wide_to) &&
         MoveFileExW(wide_from.c_str(), wide_to.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

}  // namespace msxdump::info
