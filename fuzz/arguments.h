// A fuzz input as a command line: the arguments are the pieces between NUL bytes, as
// they would arrive in argv.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline std::vector<std::string> split_arguments(const std::uint8_t* data, std::size_t size) {
  // Far more than any command line of these programs; more only costs time.
  constexpr std::size_t kMaxArguments = 64;
  std::vector<std::string> arguments;
  if (size == 0) return arguments;
  std::string current;
  for (std::size_t i = 0; i < size && arguments.size() < kMaxArguments; ++i) {
    if (data[i] == 0) {
      arguments.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  if (arguments.size() < kMaxArguments) arguments.push_back(current);
  return arguments;
}
