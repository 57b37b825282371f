// msxdump-info's file calls on POSIX: the platform layer takes UTF-8 paths as they are.
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "info/host_files.h"

namespace msxdump::info {

namespace {

// The system's reason for a folder that cannot be listed, as the platform's calls give it.
DWORD folder_error(int error) {
  switch (error) {
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case ELOOP: return ERROR_CANT_RESOLVE_FILENAME;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOENT:
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_GEN_FAILURE;
  }
}

}  // namespace

HANDLE open_host_file(const std::string& path, DWORD access, DWORD share, DWORD disposition,
                      DWORD flags) {
  return CreateFileA(path.c_str(), access, share, nullptr, disposition, flags, nullptr);
}

bool is_host_folder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool list_host_folder(const std::string& path, std::vector<std::string>& files,
                      std::vector<std::string>& folders) {
  const std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(path.c_str()), ::closedir);
  if (folder == nullptr) {
    SetLastError(folder_error(errno));
    return false;
  }
  const std::string prefix = !path.empty() && path.back() == '/' ? path : path + "/";
  while (const dirent* entry = ::readdir(folder.get())) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string full = prefix + name;
    struct stat st {};
    if (::lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      folders.push_back(full);
    } else if (::stat(full.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      // One that will not open (a dangling link), a FIFO, a socket or a device is said
      // so in turn, by the read that refuses it.
      files.push_back(full);
    }  // a linked folder is left out, so that reading a tree never loops
  }
  return true;
}

}  // namespace msxdump::info
