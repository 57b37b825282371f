// Builds the dump run's command sectors and hands them to the transport.
#include "device/dump_commands.h"

#include "common/byte_order.h"
#include "device/command_sector.h"
#include "device/transport.h"

// Fills in command sectors for the dump run and reads back the dumped data. Each command starts as
// a zeroed sector on the stack, gets its class, code and parameters here, and receives its marker
// and CRC from send_command_sectors in the same buffer.
alignas(4096) std::uint8_t g_dump_image[kImageSize];

namespace {

constexpr std::uint8_t kCodeBegin = 0x01;
constexpr std::uint8_t kCodeWriteByte = 0x03;
constexpr std::uint32_t kAddressOffset = 4;
constexpr std::uint32_t kValueOffset = 12;

}  // namespace

std::uint32_t send_dump_begin() {
  std::uint8_t sector[kSectorSize] = {};
  sector[kClassOffset] = kClassDump;
  sector[kCodeOffset] = kCodeBegin;
  return send_command_sectors(sector, sizeof sector);
}

std::uint32_t send_write_byte(std::uint32_t address, std::uint32_t value) {
  std::uint8_t sector[kSectorSize] = {};
  sector[kClassOffset] = kClassDump;
  sector[kCodeOffset] = kCodeWriteByte;
  // Higher address bits are dropped: 0x17FF2 goes out as F2 7F.
  msxdump::store16_le(sector + kAddressOffset, static_cast<std::uint16_t>(address));
  sector[kValueOffset] = static_cast<std::uint8_t>(value);
  return send_command_sectors(sector, sizeof sector);
}

// The count can be smaller than length, so compare the two.
std::uint32_t read_dump_block(std::uint32_t offset, std::uint8_t* dest, std::uint32_t length) {
  return read_dump_file(offset, dest, length);
}
