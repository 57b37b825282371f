// msxdump-info's file calls on POSIX: the platform layer takes UTF-8 paths as they are.
#include <dirent.h>
#include <sys/stat.h>

#include <memory>

#include "info/host_files.h"

namespace msxdump::info {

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
  if (folder == nullptr) return false;
  const std::string prefix = !path.empty() && path.back() == '/' ? path : path + "/";
  while (const dirent* entry = ::readdir(folder.get())) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string full = prefix + name;
    struct stat st {};
    if (::lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      folders.push_back(full);
    } else if (::stat(full.c_str(), &st) != 0 || S_ISREG(st.st_mode)) {
      files.push_back(full);  // one that will not open (a dangling link) is said so in turn
    }  // a linked folder, a pipe, a socket or a device is no image
  }
  return true;
}

}  // namespace msxdump::info
