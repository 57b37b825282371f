// The checks of output names that can be made before the dump.
#include "app/output_names.h"

#include <cctype>
#include <string_view>

#include "app/image_names.h"
#include "platform/api.h"

std::string windows_device_name(const std::string& path) {
  std::string_view base = file_part(path);
  // Windows takes the part before the first dot, with trailing spaces dropped, and a
  // drive-relative name ("C:nul") is the same device.
  if (const auto colon = base.rfind(':'); colon != std::string_view::npos) base.remove_prefix(colon + 1);
  base = base.substr(0, base.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  std::string upper;
  for (const char c : base) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (upper == device) return upper;
  }
  if (upper.size() == 4 && (upper.rfind("COM", 0) == 0 || upper.rfind("LPT", 0) == 0) &&
      upper[3] >= '1' && upper[3] <= '9')
    return upper;
  return {};
}

std::string output_name_problem(const std::string& option, const std::string& path) {
  if (path.empty()) return {};
  const std::string start = "option " + option + " \"" + path + "\" ";
  const char last = path.back();
  if (last == '/' || last == '\\') return start + "names a folder; give a file name";
  const DWORD attributes = user_file_attributes(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return start + "names a folder; give a file name";
  if (device_names_reserved()) {
    const std::string device = windows_device_name(path);
    if (!device.empty()) return start + "names the device " + device + " of Windows, not a file";
  }
  return {};
}
