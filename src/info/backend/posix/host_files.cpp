// msxdump-info's file calls on POSIX: the platform layer takes UTF-8 paths as they are.
#include "info/host_files.h"

namespace msxdump::info {

HANDLE open_host_file(const std::string& path, DWORD access, DWORD share, DWORD disposition,
                      DWORD flags) {
  return CreateFileA(path.c_str(), access, share, nullptr, disposition, flags, nullptr);
}

bool delete_host_file(const std::string& path) { return DeleteFileA(path.c_str()) != FALSE; }

bool replace_host_file(const std::string& from, const std::string& to) {
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) !=
         FALSE;
}

}  // namespace msxdump::info
