// Service command sectors, built in place and handed to the transport.
#include "device/service_commands.h"

#include <cstring>
#include <memory>
#include <new>

#include "common/byte_order.h"
#include "device/command_sector.h"
#include "device/transport.h"

namespace {

constexpr std::uint8_t kQueryBlock = 0x04;
constexpr std::uint8_t kBootMode = 0x07;
constexpr std::uint8_t kService0A = 0x0A;
constexpr std::uint8_t kServiceE0 = 0xE0;
constexpr std::uint8_t kQueryWord = 0xE2;
constexpr std::uint8_t kWriteData = 0xE4;
constexpr std::uint8_t kServiceFF = 0xFF;

constexpr std::uint32_t kValueOffset = 3;       // bytes 3-6
constexpr std::uint32_t kBootFlagOffset = 4;
constexpr std::uint32_t kChunkLengthOffset = 7;  // bytes 7-8
constexpr std::uint32_t kChunkDataOffset = 12;
constexpr std::uint32_t kChunkSize = 256;

constexpr std::uint8_t kFlagBoot = 0x01;
constexpr std::uint8_t kFlagModeWord = 0x80;

// Sets only the class and the code. The marker and the CRC are put in by send_command_sectors, and
// the rest of the sector must already be zeroed by the caller.
void begin_sector(std::uint8_t* sector, std::uint8_t code) {
  sector[kClassOffset] = kClassService;
  sector[kCodeOffset] = code;
}

// With the default value of 0, bytes 3-6 stay zero, so the commands without parameters can share
// this path.
std::uint32_t send_sector(std::uint8_t code, std::uint32_t value = 0) {
  std::uint8_t sector[kSectorSize] = {};
  begin_sector(sector, code);
  msxdump::store32_le(sector + kValueOffset, value);
  return send_command_sectors(sector, kSectorSize);
}

}  // namespace

// Any non-zero count is a success: a read that delivers 100 of 512 bytes still returns 1, and the
// rest of dest is left as it was.
int query_answer_block(std::uint8_t* dest, std::uint32_t length) {
  if (send_sector(kQueryBlock) == 0) return 0;
  return read_driver_file(0, dest, length) != 0 ? 1 : 0;
}

std::uint32_t send_boot_mode(std::uint8_t flags) {
  std::uint8_t sector[kSectorSize] = {};
  begin_sector(sector, kBootMode);
  const bool boot = (flags & kFlagBoot) != 0;
  // Must come before the mode word: flags 0x01 leave byte 4 as 1, while 0x81 ends with 'O' there,
  // the second letter of the word.
  sector[kBootFlagOffset] = boot ? 1 : 0;
  if ((flags & kFlagModeWord) != 0) {
    // The mode word fills bytes 3-6 and so takes the place of the boot flag byte.
    static constexpr std::uint8_t kBootWord[4] = {'B', 'O', 'O', 'T'};
    static constexpr std::uint8_t kNoBootWord[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    std::memcpy(sector + kValueOffset, boot ? kBootWord : kNoBootWord, 4);
  }
  return send_command_sectors(sector, kSectorSize);
}

std::uint32_t send_service_0a() { return send_sector(kService0A); }

std::uint32_t send_service_e0(std::uint32_t value) { return send_sector(kServiceE0, value); }

std::uint32_t send_service_ff() { return send_sector(kServiceFF); }

std::uint32_t send_word_query(std::uint32_t value) { return send_sector(kQueryWord, value); }

std::uint16_t query_answer_word(std::uint32_t value) {
  // An answer read after a command that never reached the device would be an old one.
  if (send_word_query(value) == 0) return 0;
  // Zeroed so that a one-byte answer reads with a high byte of 0. A result of 0 may be a real
  // answer or a failure.
  std::uint8_t answer[2] = {};
  if (read_driver_file(0, answer, sizeof answer) == 0) return 0;
  return msxdump::load16_le(answer);
}

std::uint32_t send_write_data(std::uint32_t address, const std::uint8_t* data, std::uint32_t count) {
  // Worked out in 64 bits, so that rounding up a count near 4 GiB cannot wrap. 600 bytes give 3
  // chunks and a batch of 1536 bytes.
  const std::uint64_t chunks = (std::uint64_t{count} + kChunkSize - 1) / kChunkSize;
  const std::uint64_t batch_size = chunks * kSectorSize;
  if (batch_size > 0xFFFFFFFFu) return 0;

  // Value-initialised: bytes that no field sets go to the device as zeros.
  std::unique_ptr<std::uint8_t[]> batch(new (std::nothrow) std::uint8_t[batch_size]());
  if (!batch) return 0;

  for (std::uint32_t k = 0; k < chunks; ++k) {
    std::uint8_t* sector = batch.get() + std::size_t{k} * kSectorSize;
    const std::uint32_t done = k * kChunkSize;
    // The last chunk takes what is left: for 600 bytes the lengths are 256, 256 and 88, at
    // address, address + 256 and address + 512.
    const std::uint32_t length = count - done < kChunkSize ? count - done : kChunkSize;
    begin_sector(sector, kWriteData);
    msxdump::store32_le(sector + kValueOffset, address + done);
    msxdump::store16_le(sector + kChunkLengthOffset, static_cast<std::uint16_t>(length));
    std::memcpy(sector + kChunkDataOffset, data + done, length);
  }
  // The count returned is of sector bytes, not data bytes: 1536 for 600 bytes of data.
  return send_command_sectors(batch.get(), static_cast<std::uint32_t>(batch_size));
}
