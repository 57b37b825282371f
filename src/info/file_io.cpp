// Whole-file reads and careful writes over the platform's file calls, by UTF-8 path
// (host_files.h). Transfers are continued until complete: a short read or write is no
// error for ordinary files.
#include "info/file_io.h"

#include "info/host_files.h"
#include "platform/api.h"

namespace msxdump::info {

namespace {

HANDLE open_for_reading(const std::string& path) {
  return open_host_file(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL);
}

bool exists(const std::string& path) {
  HANDLE file = open_for_reading(path);
  if (file == INVALID_HANDLE_VALUE || file == nullptr) return false;
  CloseHandle(file);
  return true;
}

bool write_all(HANDLE file, const std::uint8_t* data, std::uint32_t size) {
  std::uint32_t done = 0;
  while (done < size) {
    DWORD written = 0;
    if (!WriteFile(file, data + done, size - done, &written, nullptr) || written == 0) return false;
    done += written;
  }
  return true;
}

// Creates path, which must not exist yet, with the data; removes it again on failure.
bool create_with(const std::string& path, const std::uint8_t* data, std::uint32_t size) {
  HANDLE file = open_host_file(path, GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
  if (file == INVALID_HANDLE_VALUE || file == nullptr) return false;
  const bool ok = write_all(file, data, size) && FlushFileBuffers(file);
  const bool closed = CloseHandle(file) != FALSE;
  if (ok && closed) return true;
  delete_host_file(path);
  return false;
}

}  // namespace

bool read_whole_file(const std::string& path, std::uint32_t max_size, std::vector<std::uint8_t>& out,
                     std::string& error, bool* opened) {
  HANDLE file = open_for_reading(path);
  if (opened != nullptr) *opened = file != INVALID_HANDLE_VALUE && file != nullptr;
  if (file == INVALID_HANDLE_VALUE || file == nullptr) {
    error = "cannot be opened";
    return false;
  }
  DWORD high = 0;
  const DWORD size = GetFileSize(file, &high);
  bool ok = false;
  if (size == INVALID_FILE_SIZE && high == 0) {
    error = "cannot be read";
  } else if (high != 0 || size > max_size) {
    error = "is too large (more than " + std::to_string(max_size / (1024 * 1024)) + " MiB)";
  } else {
    out.assign(size, 0);
    std::uint32_t done = 0;
    while (done < size) {
      DWORD got = 0;
      if (!ReadFile(file, out.data() + done, size - done, &got, nullptr) || got == 0) break;
      done += got;
    }
    ok = done == size;
    if (!ok) error = "cannot be read";
  }
  CloseHandle(file);
  if (!ok) out.clear();
  return ok;
}

bool write_new_file(const std::string& path, const std::uint8_t* data, std::uint32_t size,
                    bool replace, std::string& error) {
  if (!replace || !exists(path)) {
    if (create_with(path, data, size)) return true;
    error = exists(path) && !replace ? "already exists" : "cannot be written";
    return false;
  }
  const std::string partial = path + ".partial";
  if (!create_with(partial, data, size)) {
    error = "cannot be written (nor " + partial + ")";
    return false;
  }
  if (!replace_host_file(partial, path)) {
    delete_host_file(partial);
    error = "cannot be replaced";
    return false;
  }
  return true;
}

}  // namespace msxdump::info
