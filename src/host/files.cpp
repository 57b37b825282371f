// File helpers over CreateFileA, ReadFile, WriteFile, SetFilePointer, GetFileSize and
// CloseHandle, with ordinary cached access and synchronous calls throughout.
#include "host/files.h"

namespace {

constexpr DWORD kShareReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;

HANDLE null_if_invalid(HANDLE file) {
  return file == INVALID_HANDLE_VALUE ? nullptr : file;
}

}  // namespace

HANDLE open_output_file(const char* file_name) {
  if (file_name == nullptr) return nullptr;
  return null_if_invalid(
      CreateFileA(file_name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
}

HANDLE open_input_file(const char* file_name) {
  if (file_name == nullptr) return nullptr;
  return null_if_invalid(CreateFileA(file_name, GENERIC_READ, kShareReadWrite, nullptr,
                                     OPEN_EXISTING, 0, nullptr));
}

std::uint32_t write_to_file(HANDLE file, const void* buffer, std::uint32_t count) {
  if (buffer == nullptr) return 0;
  DWORD written = 0;
  WriteFile(file, buffer, count, &written, nullptr);
  return written;
}

std::uint32_t read_from_file(HANDLE file, void* buffer, std::uint32_t count) {
  if (buffer == nullptr) return 0;
  DWORD got = 0;
  return ReadFile(file, buffer, count, &got, nullptr) != FALSE ? got : 0;
}

int close_file(HANDLE file) {
  return CloseHandle(file);
}

std::uint32_t get_file_size(HANDLE file) {
  return GetFileSize(file, nullptr);
}

std::uint32_t read_plain_file(const char* file_name, void* buffer, std::uint32_t count,
                              std::int32_t offset) {
  if (buffer == nullptr || offset < 0) return 0;
  HANDLE file = open_input_file(file_name);
  if (file == nullptr) return 0;
  // With no high part and a non-negative offset, 0xFFFFFFFF can only mean failure; a
  // failed seek must not turn into a read from wherever the file pointer stands.
  std::uint32_t got = 0;
  if (SetFilePointer(file, offset, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER) {
    got = read_from_file(file, buffer, count);
  }
  CloseHandle(file);
  return got;
}
