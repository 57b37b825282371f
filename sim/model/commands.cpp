// What the simulated device does with each command sector written to CMD.CMD.
// Byte-write (class 0x14, code 0x03):   4-5 address LE, 12 value
// Service value (0xE0, 0xE2):           3-6 value LE
// Data write (0xE4):                    3-6 address LE, 7-8 chunk length LE (1-256),
//                                       12.. chunk data
#include <algorithm>
#include <chrono>
#include <random>

#include "model/device_model.h"
#include "model/format.h"

namespace msxsim {

namespace {

// The code is sector byte 2 and means something only within its class: begin and write-byte are
// looked up for the dump class, the others for the service class. The same number in the other
// class is logged as unknown.
inline constexpr std::uint8_t kCodeBegin = 0x01;
inline constexpr std::uint8_t kCodeWriteByte = 0x03;
inline constexpr std::uint8_t kCodeQueryBlock = 0x04;
inline constexpr std::uint8_t kCodeBootMode = 0x07;
inline constexpr std::uint8_t kCodeService0A = 0x0A;
inline constexpr std::uint8_t kCodeServiceE0 = 0xE0;
inline constexpr std::uint8_t kCodeQueryWord = 0xE2;
inline constexpr std::uint8_t kCodeWriteData = 0xE4;
inline constexpr std::uint8_t kCodeServiceFF = 0xFF;

inline constexpr std::size_t kAddressOffset = 4;
inline constexpr std::size_t kByteValueOffset = 12;
inline constexpr std::size_t kValueOffset = 3;
inline constexpr std::size_t kChunkLengthOffset = 7;
inline constexpr std::size_t kChunkDataOffset = 12;
// With the data starting at byte 12, the longest chunk ends before byte 268, which bounds the part
// of the sector that gets logged.
inline constexpr std::size_t kMaxChunk = 256;

std::string unknown_command(SectorView sector) {
  return format_line("command class=0x%02x code=0x%02x", sector[1], sector[2]);
}

std::string hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (std::uint8_t byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

}  // namespace

// Gets a sector either straight from the file buffer or, with act_after_ms, as a copy once it is
// due. An invalid sector returns early, so it neither restarts the busy time nor counts as a
// command for bank_lag.
void DeviceModel::handle_sector(SectorView sector) {
  switch (check_sector(sector)) {
    case SectorCheck::bad_marker: log_.add("sector invalid reason=marker"); return;
    case SectorCheck::bad_crc: log_.add("sector invalid reason=crc"); return;
    case SectorCheck::valid: break;
  }
  if (options_.drop_busy_ms != 0) {
    // Still busy with the command before: this one is lost.
    const auto now = std::chrono::steady_clock::now();
    // A lost command leaves last_acted_ alone. With 100 ms and commands at 0, 60 and 120 ms, the
    // second is lost and the third acts.
    if (last_acted_ && now - *last_acted_ < std::chrono::milliseconds(options_.drop_busy_ms)) {
      log_.add(format_line("dropped class=0x%02x code=0x%02x", sector[1], sector[2]));
      return;
    }
    last_acted_ = now;
  }
  if (sector[1] == kClassDump) {
    handle_dump_command(sector);
  } else if (sector[1] == kClassService) {
    handle_service_command(sector);
  } else {
    log_.add(unknown_command(sector));
  }
  // Every command that gets this far adds an entry, even an unknown one or a query that leaves the
  // bank as it was. Keeping bank_lag + 1 entries makes the oldest the one served_bank() returns:
  // with a lag of 2, banks 0, 5, 6 serve 0.
  if (options_.bank_lag != 0) {
    bank_history_.push_back(bank_);
    if (bank_history_.size() > options_.bank_lag + 1) bank_history_.pop_front();
  }
}

void DeviceModel::handle_dump_command(SectorView sector) {
  switch (sector[2]) {
    case kCodeBegin:
      // Powers the cartridge; the mapper starts at bank 0.
      log_.add("begin");
      bank_ = 0;
      return;
    case kCodeWriteByte: {
      const std::uint16_t address = read_le16(sector, kAddressOffset);
      const std::uint8_t value = sector[kByteValueOffset];
      log_.add(format_line("write-byte address=0x%04x value=0x%02x", address, value));
      // The mapper register only answers while the cartridge is powered.
      if (address == kBankSelectAddress && bank_) {
        // The bank count is a power of two (32), so the mask wraps larger values: 0x25 selects
        // bank 5.
        bank_ = value & (kBankCount - 1);
        if (options_.misselect_percent != 0 &&
            std::uniform_int_distribution<std::uint32_t>(0, 99)(select_random_) < options_.misselect_percent) {
          // Any bank but the one asked for.
          bank_ = (*bank_ + std::uniform_int_distribution<unsigned>(1, kBankCount - 1)(select_random_)) %
                  kBankCount;
          log_.add(format_line("misselected bank=%u", *bank_));
        }
      }
      return;
    }
    default: log_.add(unknown_command(sector));
  }
}

void DeviceModel::handle_service_command(SectorView sector) {
  switch (sector[2]) {
    case kCodeQueryBlock: {
      ++block_queries_;
      log_.add("query-block");
      // Cleared first, so that a shorter answer leaves nothing of the previous one behind it.
      answer_.fill(0);
      if (options_.block_answer) {
        const auto& answer = *options_.block_answer;
        std::copy_n(answer.begin(), std::min(answer.size(), answer_.size()), answer_.begin());
        return;
      }
      const std::string title = format_line("BLOCK ANSWER #%u", block_queries_);
      std::copy(title.begin(), title.end(), answer_.begin());
      // After the title and its terminating zero, a pattern that also moves with n.
      for (std::size_t i = title.size() + 1; i < answer_.size(); ++i) {
        answer_[i] = static_cast<std::uint8_t>(i + block_queries_);
      }
      return;
    }
    case kCodeBootMode:
      log_.add(format_line("boot-mode bytes=%02x%02x%02x%02x", sector[3], sector[4], sector[5],
                           sector[6]));
      return;
    case kCodeService0A: log_.add("service-0a"); return;
    case kCodeServiceE0:
      log_.add(format_line("service-e0 value=0x%08x", read_le32(sector, kValueOffset)));
      return;
    case kCodeQueryWord: {
      const std::uint32_t value = read_le32(sector, kValueOffset);
      // Only the low 16 bits of the value count: 0x1234 gives 0xB791, stored below as 0x91, 0xB7.
      const std::uint16_t word =
          options_.word_answer.value_or(static_cast<std::uint16_t>((value ^ 0xA5A5u) & 0xFFFFu));
      answer_.fill(0);
      answer_[0] = static_cast<std::uint8_t>(word & 0xFF);
      answer_[1] = static_cast<std::uint8_t>(word >> 8);
      log_.add(format_line("query-word value=0x%08x answer=0x%04x", value, word));
      return;
    }
    case kCodeWriteData: {
      const std::uint32_t address = read_le32(sector, kValueOffset);
      const std::uint16_t length = read_le16(sector, kChunkLengthOffset);
      // A chunk length the device cannot hold is not a data write it understands.
      if (length == 0 || length > kMaxChunk) {
        log_.add(unknown_command(sector));
        return;
      }
      // The chunk is only logged; neither the cartridge nor the answer area changes.
      log_.add(format_line("write-data address=0x%08x length=%u data=%s", address, length,
                           hex(sector.subspan(kChunkDataOffset, length)).c_str()));
      return;
    }
    case kCodeServiceFF: log_.add("service-ff"); return;
    default: log_.add(unknown_command(sector));
  }
}

}  // namespace msxsim
