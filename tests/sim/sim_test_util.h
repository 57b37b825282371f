// Building command sectors and driving the device model the way the tool does.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "model/device_model.h"
#include "model/sector.h"

namespace msxsim::testing {

using Bytes = std::vector<std::uint8_t>;

// A framed sector of the given class and code; params are (offset, byte) pairs.
inline Bytes make_sector(std::uint8_t command_class, std::uint8_t code,
                         std::initializer_list<std::pair<std::size_t, std::uint8_t>> params = {}) {
  Bytes sector(kSectorSize, 0);
  sector[1] = command_class;
  sector[2] = code;
  for (const auto& [offset, value] : params) sector[offset] = value;
  frame_sector(std::span<std::uint8_t, kSectorSize>(sector.data(), kSectorSize));
  return sector;
}

inline Bytes begin_sector() { return make_sector(kClassDump, 0x01); }

inline Bytes select_sector(std::uint8_t bank) {
  return make_sector(kClassDump, 0x03, {{4, 0xF2}, {5, 0x7F}, {12, bank}});
}

inline Bytes value_sector(std::uint8_t code, std::uint32_t value) {
  return make_sector(kClassService, code,
                     {{3, static_cast<std::uint8_t>(value)}, {4, static_cast<std::uint8_t>(value >> 8)},
                      {5, static_cast<std::uint8_t>(value >> 16)},
                      {6, static_cast<std::uint8_t>(value >> 24)}});
}

inline Bytes join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// One batch as the tool sends it: open with truncation, one write, fsync.
inline void send_batch(DeviceModel& device, const Bytes& batch) {
  device.open(DeviceFile::command, {.write = true, .truncate = true});
  device.write_command(0, batch);
  device.fsync_command();
}

inline Bytes read_file(DeviceModel& device, DeviceFile file, std::uint64_t offset, std::size_t length) {
  Bytes out(length);
  const std::int64_t count = device.read(file, offset, out);
  out.resize(count < 0 ? 0 : static_cast<std::size_t>(count));
  return out;
}

// Event lines that are not the write/fsync/read calls themselves: what the device did.
inline std::vector<std::string> actions(const std::vector<std::string>& events) {
  std::vector<std::string> out;
  for (const std::string& line : events) {
    if (line.starts_with("write CMD.CMD") || line.starts_with("fsync") || line.starts_with("read ")) {
      continue;
    }
    out.push_back(line);
  }
  return out;
}

inline bool contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

}  // namespace msxsim::testing
