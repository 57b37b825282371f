// The plain whole-file write for commands.
#include "device/whole_file.h"

#include "platform/api.h"

// Replaces a file's content under share mode 0, which keeps other opens out until the close; a
// failed flush turns even a complete write into 0.
std::uint32_t save_whole_file(const char* path, const std::uint8_t* data, std::uint32_t length) {
  HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  DWORD written = 0;
  std::uint32_t result = WriteFile(file, data, length, &written, nullptr) ? written : 0;
  if (!FlushFileBuffers(file)) result = 0;
  CloseHandle(file);
  return result;
}
