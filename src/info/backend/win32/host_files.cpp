// msxdump-info's file calls on Windows: the platform layer's calls for the user's files,
// which take the UTF-8 path to the wide calls (a path that is no UTF-8 names no file:
// ERROR_INVALID_NAME) with WOW64's redirection off, so that the 32-bit program reads in
// System32 what it and msxdump write there.
#include "info/host_files.h"

#include "wide_text.h"

namespace msxdump::info {

namespace {

// to_wide gives an empty result both for empty text and for text it cannot convert, so only a
// non-empty path with an empty result counts as a failed conversion. The error code is set here
// because no file call follows to set one.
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
  if (path.empty()) {
    SetLastError(ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }
  return create_user_file(path.c_str(), access, share, disposition, flags);
}

bool is_host_folder(const std::string& path) {
  if (path.empty()) return false;
  const DWORD attributes = user_file_attributes(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool list_host_folder(const std::string& path, std::vector<std::string>& files,
                      std::vector<std::string>& folders) {
  const std::wstring wide = to_wide(path);
  if (!usable(path, wide)) return false;
  const bool separated = !path.empty() && (path.back() == '\\' || path.back() == '/' || path.back() == ':');
  const std::string prefix = separated ? path : path + "\\";
  WIN32_FIND_DATAW found{};
  HANDLE search = find_first_user_file((prefix + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    const std::string full = prefix + to_utf8(name);
    const DWORD attributes = found.dwFileAttributes;
    // A junction or a link to a folder could lead back up the tree.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      files.push_back(full);
    } else if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
      folders.push_back(full);
    }
  } while (FindNextFileW(search, &found));
  const bool complete = GetLastError() == ERROR_NO_MORE_FILES;
  FindClose(search);
  return complete;
}

}  // namespace msxdump::info
