// Names of the files a run writes: see path_names.h.
#include "app/path_names.h"

#include "host/output_rule.h"

// Names for the saved image, formed from the text alone: both '/' and '\' end a folder.

namespace {

// Where the extension's dot is, or npos when the last part has none.
std::string::size_type extension_dot(const std::string& path) {
  const auto folder_end = path.find_last_of("/\\");
  const auto start = folder_end == std::string::npos ? 0 : folder_end + 1;
  const auto dot = path.find_last_of('.');
  return dot == std::string::npos || dot <= start ? std::string::npos : dot;
}

std::string insert_before_extension(const std::string& path, const std::string& part) {
  const auto dot = extension_dot(path);
  if (dot == std::string::npos) return path + "." + part;
  return path.substr(0, dot) + "." + part + path.substr(dot);
}

}  // namespace

std::string incomplete_name(const std::string& path) {
  return insert_before_extension(path, "incomplete");
}

std::string numbered_name(const std::string& path, int number) {
  return insert_before_extension(path, std::to_string(number));
}

std::string file_part(const std::string& path) {
  const auto folder_end = path.find_last_of("/\\");
  return folder_end == std::string::npos ? path : path.substr(folder_end + 1);
}

std::string current_folder() {
  const std::string here = full_path_name("x");
  const auto end = here.find_last_of("/\\");
  if (here == "x" || end == std::string::npos) return {};
  // The root keeps its separator: "/" and "C:\".
  return here.substr(0, end == 0 || here[end - 1] == ':' ? end + 1 : end);
}
