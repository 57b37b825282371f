// Command framing and cache-bypassing reads of the device files.
#include "device/transport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/byte_order.h"
#include "device/command_sector.h"
#include "device/crc16.h"
#include "device/drive.h"
#include "device/whole_file.h"
#include "platform/api.h"

namespace {

constexpr std::uint32_t kWindowSize = 2048;
constexpr std::uint32_t kWindowThreshold = 1024;
constexpr std::uint32_t kOffsetMask = 1023;

}  // namespace

std::uint32_t send_command_sectors(std::uint8_t* buffer, std::uint32_t length) {
  for (std::uint32_t at = 0; at < length; at += kSectorSize) {
    std::uint8_t* sector = buffer + at;
    sector[0] = kSectorMarker;  // before the CRC, so that the CRC covers it
    msxdump::store16_be(sector + kCrcOffset, crc16_ccitt(sector, kSectorSize));
  }
  char path[256] = {};
  std::snprintf(path, sizeof path, "%c:\\CMD.CMD", g_drive_letter);
  return save_whole_file(path, buffer, length);
}

std::uint32_t read_device_file(const char* path, std::uint8_t* dest, std::uint32_t length,
                               std::uint32_t offset) {
  if (dest == nullptr) return 0;
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_NO_BUFFERING, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  // The high part (0) makes the position unsigned: an offset from 2 GiB on is not a
  // negative move. A failed seek must not turn into a read from the start of the file;
  // the rounded-down position never ends in ten one bits, so 0xFFFFFFFF means failure.
  LONG high = 0;
  if (SetFilePointer(file, static_cast<LONG>(offset & ~kOffsetMask), &high, FILE_BEGIN) ==
      INVALID_SET_FILE_POINTER) {
    CloseHandle(file);
    return 0;
  }

  std::uint32_t result = 0;
  DWORD got = 0;
  if (length < kWindowThreshold) {
    // The window always holds the requested range: its start in the window is at most
    // 1023 and its length at most 1023. Aligned for the cache bypass, and cleared so
    // that nothing from an earlier read can pass for device data.
    alignas(4096) std::uint8_t window[kWindowSize] = {};
    if (ReadFile(file, window, kWindowSize, &got, nullptr)) {
      const std::uint32_t start = offset & kOffsetMask;
      const std::uint32_t delivered = got > start ? got - start : 0;
      result = std::min(length, delivered);
      std::memcpy(dest, window + start, result);
    }
  } else if (ReadFile(file, dest, length, &got, nullptr)) {
    result = got;
  }
  CloseHandle(file);
  return result;
}

namespace {

std::uint32_t read_named_device_file(const char* name, std::uint32_t offset, std::uint8_t* dest,
                                     std::uint32_t length) {
  char path[260] = {};
  std::snprintf(path, sizeof path, "%c:\\%s", g_drive_letter, name);
  return read_device_file(path, dest, length, offset);
}

}  // namespace

std::uint32_t read_driver_file(std::uint32_t offset, std::uint8_t* dest, std::uint32_t length) {
  return read_named_device_file("T-DRIVER.DMP", offset, dest, length);
}

std::uint32_t read_dump_file(std::uint32_t offset, std::uint8_t* dest, std::uint32_t length) {
  return read_named_device_file("DUMP.ROM", offset, dest, length);
}
