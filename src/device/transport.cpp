// Command framing and cache-bypassing reads of the device files.
#include "device/transport.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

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
// Reads past the file cache need memory aligned to the medium's sector size and a
// position and length in whole sectors. A page covers every sector size in memory.
constexpr std::size_t kMemoryAlignment = 4096;

bool is_sector_multiple(std::uint64_t value) { return value % kSectorSize == 0; }

// One read of length bytes at the file's position into memory aligned as the cache
// bypass needs. Returns the bytes read, 0 on failure.
std::uint32_t read_at_position(HANDLE file, std::uint8_t* dest, std::uint32_t length) {
  DWORD got = 0;
  return ReadFile(file, dest, length, &got, nullptr) ? got : 0;
}

// Moves to position; the high part (0 here) makes it unsigned, so that an offset from
// 2 GiB on is not a negative move. A failed seek must not turn into a read from the
// start of the file; a position in whole sectors never ends in nine one bits, so
// 0xFFFFFFFF means failure.
bool seek_to(HANDLE file, std::uint32_t position) {
  LONG high = 0;
  return SetFilePointer(file, static_cast<LONG>(position), &high, FILE_BEGIN) !=
         INVALID_SET_FILE_POINTER;
}

// A read from 1 KiB on. Straight into dest when dest, offset and length are all as the
// cache bypass demands (the bank reads); otherwise through an aligned buffer that spans
// the range in whole sectors, of which only the requested bytes are copied out.
std::uint32_t read_large(HANDLE file, std::uint8_t* dest, std::uint32_t length,
                         std::uint32_t offset) {
  const bool aligned = reinterpret_cast<std::uintptr_t>(dest) % kMemoryAlignment == 0 &&
                       is_sector_multiple(offset) && is_sector_multiple(length);
  if (aligned) return seek_to(file, offset) ? read_at_position(file, dest, length) : 0;

  const std::uint32_t start = offset - offset % kSectorSize;
  const std::uint64_t end = (std::uint64_t{offset} + length + kSectorSize - 1) / kSectorSize * kSectorSize;
  if (end - start > 0xFFFFFFFFu) return 0;
  const auto span = static_cast<std::uint32_t>(end - start);
  auto* buffer = static_cast<std::uint8_t*>(
      ::operator new[](span, std::align_val_t{kMemoryAlignment}, std::nothrow));
  if (buffer == nullptr) return 0;
  std::uint32_t result = 0;
  if (seek_to(file, start)) {
    const std::uint32_t got = read_at_position(file, buffer, span);
    const std::uint32_t skip = offset - start;
    result = got > skip ? std::min(length, got - skip) : 0;
    std::memcpy(dest, buffer + skip, result);
  }
  ::operator delete[](buffer, std::align_val_t{kMemoryAlignment});
  return result;
}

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

  std::uint32_t result = 0;
  if (length < kWindowThreshold) {
    // The window always holds the requested range: its start in the window is at most
    // 1023 and its length at most 1023. Aligned for the cache bypass, and cleared so
    // that nothing from an earlier read can pass for device data.
    alignas(4096) std::uint8_t window[kWindowSize] = {};
    if (seek_to(file, offset & ~kOffsetMask)) {
      const std::uint32_t got = read_at_position(file, window, kWindowSize);
      const std::uint32_t start = offset & kOffsetMask;
      const std::uint32_t delivered = got > start ? got - start : 0;
      result = std::min(length, delivered);
      std::memcpy(dest, window + start, result);
    }
  } else {
    result = read_large(file, dest, length, offset);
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
