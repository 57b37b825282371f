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
#include "device/uncached_read.h"
#include "device/whole_file.h"
#include "platform/api.h"

namespace {

constexpr std::uint32_t kWindowSize = 2048;
constexpr std::uint32_t kWindowThreshold = 1024;
constexpr std::uint32_t kOffsetMask = 1023;
// Reads past the file cache need memory aligned to the medium's sector size and a
// position and length in whole sectors. A page covers every sector size in memory.
constexpr std::size_t kMemoryAlignment = 4096;
// The largest sector size of the media in use (4Kn media). A medium whose sectors are
// larger than 512 bytes refuses a read in smaller units (ERROR_INVALID_PARAMETER on
// Windows); such a read is done once more in units of this size.
constexpr std::uint32_t kLargeSectorSize = 4096;

bool is_multiple(std::uint64_t value, std::uint32_t unit) { return value % unit == 0; }

// What one read past the cache brought: the bytes delivered (0 on failure), and whether
// the medium turned the read down for its size or place, which a read in larger units
// may mend.
struct DirectRead {
  std::uint32_t got = 0;
  bool refused = false;
};

// Moves to position; the high part (0 here) makes it unsigned, so that an offset from
// 2 GiB on is not a negative move. A failed seek must not turn into a read from the
// start of the file; a position in whole sectors never ends in nine one bits, so
// 0xFFFFFFFF means failure.
bool seek_to(HANDLE file, std::uint32_t position) {
  LONG high = 0;
  return SetFilePointer(file, static_cast<LONG>(position), &high, FILE_BEGIN) !=
         INVALID_SET_FILE_POINTER;
}

// One read of length bytes at position into memory aligned as the cache bypass needs.
DirectRead read_at(HANDLE file, std::uint32_t position, std::uint8_t* dest, std::uint32_t length) {
  DirectRead read;
  if (!seek_to(file, position)) return read;
  DWORD got = 0;
  if (read_uncached(file, dest, length, &got)) {
    read.got = got;
  } else {
    read.refused = GetLastError() == ERROR_INVALID_PARAMETER;
  }
  return read;
}

// Reads [offset, offset + length) through an aligned buffer that spans it in whole units
// of unit bytes, and copies out only the requested bytes that the file delivered.
DirectRead read_spanning(HANDLE file, std::uint8_t* dest, std::uint32_t length, std::uint32_t offset,
                         std::uint32_t unit) {
  DirectRead read;
  const std::uint32_t start = offset - offset % unit;
  const std::uint64_t end = (std::uint64_t{offset} + length + unit - 1) / unit * unit;
  if (end - start > 0xFFFFFFFFu) return read;
  const auto span = static_cast<std::uint32_t>(end - start);
  auto* buffer = static_cast<std::uint8_t*>(
      ::operator new[](span, std::align_val_t{kMemoryAlignment}, std::nothrow));
  if (buffer == nullptr) return read;
  read = read_at(file, start, buffer, span);
  const std::uint32_t skip = offset - start;
  read.got = read.got > skip ? std::min(length, read.got - skip) : 0;
  std::memcpy(dest, buffer + skip, read.got);
  ::operator delete[](buffer, std::align_val_t{kMemoryAlignment});
  return read;
}

// Below 1 KiB: the 2048-byte window, read from offset rounded down to 1 KiB. The window
// always holds the requested range: its start in the window is at most 1023 and its
// length at most 1023. Aligned for the cache bypass, and cleared so that nothing from
// an earlier read can pass for device data.
DirectRead read_window(HANDLE file, std::uint8_t* dest, std::uint32_t length, std::uint32_t offset) {
  alignas(4096) std::uint8_t window[kWindowSize] = {};
  DirectRead read = read_at(file, offset & ~kOffsetMask, window, kWindowSize);
  const std::uint32_t start = offset & kOffsetMask;
  read.got = read.got > start ? std::min(length, read.got - start) : 0;
  std::memcpy(dest, window + start, read.got);
  return read;
}

// From 1 KiB on: straight into dest when dest, offset and length are all as the cache
// bypass demands (the bank reads); otherwise through an aligned buffer in whole sectors.
DirectRead read_large(HANDLE file, std::uint8_t* dest, std::uint32_t length, std::uint32_t offset) {
  const bool aligned = reinterpret_cast<std::uintptr_t>(dest) % kMemoryAlignment == 0 &&
                       is_multiple(offset, kSectorSize) && is_multiple(length, kSectorSize);
  if (aligned) return read_at(file, offset, dest, length);
  return read_spanning(file, dest, length, offset, kSectorSize);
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

  DirectRead read = length < kWindowThreshold ? read_window(file, dest, length, offset)
                                               : read_large(file, dest, length, offset);
  // A medium with larger sectors: the same range once more, in whole large sectors.
  if (read.refused) read = read_spanning(file, dest, length, offset, kLargeSectorSize);
  const std::uint32_t result = read.got;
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
