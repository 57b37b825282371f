// Sizes and offsets of the simulated dump device: its three files, the cartridge and
// the command sector. Shared by the device model, its command line and the FUSE front.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace msxsim {

inline constexpr std::size_t kBankSize = 0x10000;
inline constexpr std::size_t kBankCount = 32;
inline constexpr std::size_t kCartridgeSize = kBankSize * kBankCount;

// T-DRIVER.DMP: the answer area from offset 0, the firmware identification at 0x8000.
inline constexpr std::size_t kDriverFileSize = 0x10000;
inline constexpr std::size_t kShortDriverFileSize = 0x8008;  // cuts the identification
inline constexpr std::size_t kAnswerAreaSize = 0x8000;
inline constexpr std::size_t kFirmwareIdOffset = 0x8000;
inline constexpr std::size_t kFirmwareIdSize = 16;

inline constexpr std::size_t kDumpFileSize = kBankSize;

// Where an unstable bank carries its read count, so that no two of its reads agree.
inline constexpr std::uint64_t kUnstableMarkOffset = 0x1000;

// CMD.CMD grows with what is written to it, up to this size; a data write of 8 MiB
// (32768 sectors) fits, and an arbitrary offset cannot make the model allocate more.
inline constexpr std::size_t kCommandFileLimit = 32u << 20;

inline constexpr std::uint16_t kBankSelectAddress = 0x7FF2;

enum class DeviceFile { command, driver, dump };

inline constexpr DeviceFile kDeviceFiles[] = {DeviceFile::command, DeviceFile::driver,
                                             DeviceFile::dump};

constexpr std::string_view device_file_name(DeviceFile file) {
  switch (file) {
    case DeviceFile::command: return "CMD.CMD";
    case DeviceFile::driver: return "T-DRIVER.DMP";
    case DeviceFile::dump: return "DUMP.ROM";
  }
  return {};
}

// The device's file names are matched exactly, as the drive lists them.
constexpr std::optional<DeviceFile> device_file_from_name(std::string_view name) {
  for (DeviceFile file : kDeviceFiles) {
    if (device_file_name(file) == name) return file;
  }
  return std::nullopt;
}

}  // namespace msxsim
