// The cache's host calls on Windows: the local application data folder (not roaming:
// a cache belongs to one machine), files opened through the wide calls, and the new
// cache moved over the old one in one step (MoveFileExW with MOVEFILE_REPLACE_EXISTING).
// The folder is the user's own by the system's permissions; a junction or link there is
// refused as on POSIX.
#include <windows.h>
#include <shlobj.h>

#include <chrono>
#include <random>

#include "info/cache_files.h"
#include "wide_text.h"

namespace msxdump::info {

namespace {

// Finds the user's cache folder, reads a cache file whole, replaces one by way of a temporary, and
// tells which file a path names and what state it is in. No state is kept between calls: folder
// and name arrive as UTF-8 and are joined and widened each time, and a path that does not convert
// makes the call fail. A replacement writes its temporary beside the target, closes it, renames it
// over the target, and only then sweeps out old temporaries. The folder must exist by then;
// cache_folder creates it.
std::uint64_t join(DWORD high, DWORD low) { return (std::uint64_t{high} << 32) | low; }

// One hour in FILETIME units: 3600 s times 10,000,000 ticks is 36,000,000,000, more than 32 bits
// hold, hence the ULL.
constexpr std::uint64_t kStale100ns = 3600ULL * 10000000;

// FILETIME counts 100 ns from 1601; the cache only compares, so the epoch stays.
std::int64_t nanoseconds(LARGE_INTEGER time) { return static_cast<std::int64_t>(time.QuadPart) * 100; }

// A run killed between writing its temporary and renaming it leaves the temporary; one
// an hour old belongs to no run still going, and is removed.
void remove_stale_temporaries(const std::string& folder, const std::string& name) {
  WIN32_FIND_DATAW found{};
  // Must match the names replace_cache_file builds, name.process-random.tmp, as in
  // "x.1234-567.tmp"; change both together.
  const std::wstring pattern = to_wide(folder + "\\" + name + ".*.tmp");
  if (pattern.empty()) return;
  HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  FILETIME now_time{};
  GetSystemTimeAsFileTime(&now_time);
  const std::uint64_t now = join(now_time.dwHighDateTime, now_time.dwLowDateTime);
  do {
    const std::uint64_t written = join(found.ftLastWriteTime.dwHighDateTime, found.ftLastWriteTime.dwLowDateTime);
    // The test now > written comes first because the subtraction is unsigned: a file dated ahead
    // of the clock would wrap round to a huge age and be deleted.
    if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
        now > written && now - written > kStale100ns) {
      DeleteFileW((to_wide(folder) + L"\\" + found.cFileName).c_str());
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

}  // namespace

bool file_identity_of(const std::string& path, FileIdentity& identity) {
  const std::wstring wide = to_wide(path);
  if (wide.empty()) return false;
  // Access 0 asks for attributes only, so a file that another program holds open without sharing
  // can still be identified.
  HANDLE file = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION information{};
  // A second query is needed because BY_HANDLE_FILE_INFORMATION carries no change time.
  FILE_BASIC_INFO basic{};
  const bool ok = GetFileInformationByHandle(file, &information) != FALSE &&
                  GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic) != FALSE &&
                  (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  CloseHandle(file);
  if (!ok) return false;
  identity.device = information.dwVolumeSerialNumber;
  identity.inode = join(information.nFileIndexHigh, information.nFileIndexLow);
  identity.size = join(information.nFileSizeHigh, information.nFileSizeLow);
  identity.modified_ns = nanoseconds(basic.LastWriteTime);
  identity.changed_ns = nanoseconds(basic.ChangeTime);
  return true;
}

std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string cache_folder(std::string& reason) {
  wchar_t local[MAX_PATH];
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, local))) {
    reason = "the local application data folder is not known";
    return {};
  }
  const std::wstring folder = std::wstring(local) + L"\\msxdump";
  // The result is ignored since the folder usually exists already; the attributes read next decide
  // for both cases.
  CreateDirectoryW(folder.c_str(), nullptr);
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  const std::string utf8 = to_utf8(folder.c_str(), folder.size());
  // GetFileAttributesW describes a link itself, not its target, so the reparse bit shows here.
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    reason = utf8 + " is not a folder";
    return {};
  }
  return utf8;
}

bool replace_cache_file(const std::string& folder, const std::string& name, const std::string& data) {
  std::random_device random;
  const std::wstring target = to_wide(folder + "\\" + name);
  const std::wstring temporary = to_wide(folder + "\\" + name + "." + std::to_string(GetCurrentProcessId()) + "-" +
                                         std::to_string(random()) + ".tmp");
  if (target.empty() || temporary.empty()) return false;
  // CREATE_NEW fails if the name is taken, and returning here leaves that other file alone.
  HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // WriteFile takes a 32-bit length, so larger data is refused before the cast; comparing the
  // count catches a short write.
  const bool wrote = data.size() <= 0xFFFFFFFFu &&
                     WriteFile(file, data.data(), static_cast<DWORD>(data.size()), &written, nullptr) != FALSE &&
                     written == data.size();
  // Closed before the move, because a handle opened with no sharing would block both the rename
  // and the delete.
  const bool closed = CloseHandle(file) != FALSE;
  // On any failure the old cache file stays as it was and only the temporary goes.
  if (!wrote || !closed || !MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    DeleteFileW(temporary.c_str());
    return false;
  }
  remove_stale_temporaries(folder, name);
  return true;
}

bool read_cache_file(const std::string& folder, const std::string& name, std::size_t limit, std::string& data) {
  const std::wstring path = to_wide(folder + "\\" + name);
  if (path.empty()) return false;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  // The size is checked before the buffer grows, so limit also bounds the memory taken; a file of
  // exactly limit bytes is accepted.
  bool ok = GetFileSizeEx(file, &size) != FALSE && GetFileType(file) == FILE_TYPE_DISK && size.QuadPart >= 0 &&
            static_cast<std::uint64_t>(size.QuadPart) <= limit;
  data.clear();
  if (ok) {
    data.resize(static_cast<std::size_t>(size.QuadPart));
    DWORD got = 0;
    ok = ReadFile(file, data.data(), static_cast<DWORD>(data.size()), &got, nullptr) != FALSE;
    // A file that shrank after its size was taken leaves only the bytes read, and the result is
    // still true, so the caller must check the content itself.
    data.resize(got);
  }
  CloseHandle(file);
  return ok;
}

}  // namespace msxdump::info
