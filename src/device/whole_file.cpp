// Whole-file writes for commands and for the saved image.
#include "device/whole_file.h"

#include <cstdio>

#include "platform/api.h"

std::uint32_t save_whole_file(const char* path, const std::uint8_t* data, std::uint32_t length) {
  HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  DWORD written = 0;
  std::uint32_t result = WriteFile(file, data, length, &written, nullptr) ? written : 0;
  if (!FlushFileBuffers(file)) result = 0;
  CloseHandle(file);
  return result;
}

namespace {

// Opens a temporary file next to path that did not exist before, so that no file of
// the user's is ever overwritten by it. Its name goes to temp_path.
HANDLE create_temporary_beside(const char* path, char (&temp_path)[300]) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (std::snprintf(temp_path, sizeof temp_path, "%s.%d.tmp", path, attempt) >=
        static_cast<int>(sizeof temp_path))
      return INVALID_HANDLE_VALUE;
    HANDLE file = CreateFileA(temp_path, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) return file;
  }
  return INVALID_HANDLE_VALUE;
}

}  // namespace

std::uint32_t replace_whole_file(const char* path, const std::uint8_t* data, std::uint32_t length) {
  char temp_path[300] = {};
  HANDLE file = create_temporary_beside(path, temp_path);
  if (file == INVALID_HANDLE_VALUE) return 0;

  DWORD written = 0;
  const bool wrote = WriteFile(file, data, length, &written, nullptr) && written == length;
  const bool flushed = wrote && FlushFileBuffers(file);
  const bool closed = CloseHandle(file);
  if (wrote && flushed && closed &&
      MoveFileExA(temp_path, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return length;
  }
  DeleteFileA(temp_path);
  return written == length ? 0 : written;
}
