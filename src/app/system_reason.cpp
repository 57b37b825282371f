// Plain words for the Win32 error codes that a save meets.
#include "app/system_reason.h"

namespace {

// Maps a Win32 error code to a short phrase by searching a fixed table from the top. A code the
// table lacks still gets text, made from its number, so the caller has no empty answer to handle.
struct Reason {
  DWORD code;
  const char* words;
};

// Codes that share a phrase still need a row each, since the search compares single codes; for a
// code listed twice the upper row would win.
constexpr Reason kReasons[] = {
    {ERROR_FILE_NOT_FOUND, "the folder does not exist"},
    {ERROR_PATH_NOT_FOUND, "the folder does not exist"},
    {ERROR_TOO_MANY_OPEN_FILES, "too many files are open"},
    {ERROR_ACCESS_DENIED, "access is denied"},
    {ERROR_NOT_ENOUGH_MEMORY, "there is not enough memory"},
    {ERROR_WRITE_PROTECT, "the disk is write-protected"},
    {ERROR_NOT_READY, "the drive is not ready"},
    {ERROR_GEN_FAILURE, "the disk or drive failed"},
    {ERROR_SHARING_VIOLATION, "the file is in use by another program"},
    {ERROR_LOCK_VIOLATION, "the file is in use by another program"},
    {ERROR_HANDLE_DISK_FULL, "the disk is full"},
    {ERROR_DISK_FULL, "the disk is full"},
    {ERROR_FILE_EXISTS, "temporary names are used up"},
    {ERROR_ALREADY_EXISTS, "temporary names are used up"},
    {ERROR_INVALID_NAME, "the name is not valid"},
    {ERROR_FILENAME_EXCED_RANGE, "the name is too long"},
};

}  // namespace

std::string plain_reason(DWORD error) {
  for (const Reason& reason : kReasons) {
    if (reason.code == error) return reason.words;
  }
  return "the system reported error " + std::to_string(error);
}
