// The user's folders and full path names on POSIX, with Win32's results: the Documents
// folder (XDG's documents folder, else home) and names made full from the current folder.
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>

#include "last_error.h"
#include "platform/api.h"

using msxdump::posix::fail;

namespace {

bool is_folder(const std::string& path) {
  struct stat st {};
  return !path.empty() && path.front() == '/' && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// The documents line of user-dirs.dirs: XDG_DOCUMENTS_DIR="$HOME/Documents", where
// only a leading $HOME is expanded, as the format allows.
std::optional<std::string> documents_from_user_dirs(const std::string& home) {
  std::string config = environment("XDG_CONFIG_HOME");
  if (config.empty()) config = home + "/.config";
  std::ifstream file(config + "/user-dirs.dirs");
  const std::string key = "XDG_DOCUMENTS_DIR=\"";
  for (std::string line; std::getline(file, line);) {
    if (line.rfind(key, 0) != 0) continue;
    std::string value = line.substr(key.size());
    const auto quote = value.find('"');
    if (quote == std::string::npos) return std::nullopt;
    value.resize(quote);
    if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
    return value;
  }
  return std::nullopt;
}

}  // namespace

HRESULT SHGetFolderPathA(HWND /*owner*/, int folder, HANDLE /*token*/, DWORD /*flags*/, LPSTR path) {
  if (path == nullptr || folder != CSIDL_PERSONAL) return E_FAIL;
  path[0] = '\0';
  const std::string home = environment("HOME");
  std::string found;
  if (const std::string xdg = environment("XDG_DOCUMENTS_DIR"); is_folder(xdg)) {
    found = xdg;
  } else if (const auto listed = documents_from_user_dirs(home); listed && is_folder(*listed)) {
    found = *listed;
  } else if (is_folder(home)) {
    found = home;
  }
  if (found.empty() || found.size() >= MAX_PATH) return E_FAIL;
  std::memcpy(path, found.c_str(), found.size() + 1);
  return S_OK;
}

DWORD GetFullPathNameA(LPCSTR file_name, DWORD buffer_length, LPSTR buffer, LPSTR* file_part) {
  if (file_name == nullptr || file_name[0] == '\0') {
    fail(ERROR_INVALID_NAME);
    return 0;
  }
  std::string full = file_name;
  if (full.front() != '/') {
    // No fixed buffer: the current folder may be as long as the system allows.
    std::string cwd(256, '\0');
    while (::getcwd(cwd.data(), cwd.size()) == nullptr) {
      if (errno != ERANGE) {
        msxdump::posix::fail_errno(errno);
        return 0;
      }
      cwd.resize(cwd.size() * 2);
    }
    cwd.resize(std::strlen(cwd.c_str()));
    while (full.rfind("./", 0) == 0) full.erase(0, 2);
    full = cwd + (cwd.size() == 1 ? "" : "/") + full;
  }
  if (full.size() + 1 > buffer_length || buffer == nullptr) return static_cast<DWORD>(full.size() + 1);
  std::memcpy(buffer, full.c_str(), full.size() + 1);
  if (file_part != nullptr) {
    char* slash = std::strrchr(buffer, '/');
    *file_part = slash != nullptr && slash[1] != '\0' ? slash + 1 : nullptr;
  }
  return static_cast<DWORD>(full.size());
}

void Sleep(DWORD milliseconds) {
  timespec wait{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}
