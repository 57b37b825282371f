// The simulated device's files: opening, reading and writing them, and the faults
// (disappearing, refused or write-protected commands) and pacing that options ask for.
#include "model/device_model.h"

#include <algorithm>
#include <cerrno>
#include <thread>
#include <utility>

#include "model/cartridge.h"
#include "model/format.h"

namespace msxsim {

DeviceModel::DeviceModel(DeviceOptions options, Sleeper sleeper)
    : options_(std::move(options)), sleeper_(std::move(sleeper)), random_(options_.seed),
      select_random_(options_.seed ^ 0x5E1EC7u) {
  if (options_.cartridge.size() != kCartridgeSize) options_.cartridge = make_synthetic_cartridge();
}

std::int64_t DeviceModel::file_size(DeviceFile file) const {
  if (gone_) return -ENOENT;
  switch (file) {
    case DeviceFile::command: return static_cast<std::int64_t>(command_.size());
    case DeviceFile::driver:
      return static_cast<std::int64_t>(options_.short_driver ? kShortDriverFileSize
                                                             : kDriverFileSize);
    case DeviceFile::dump: return static_cast<std::int64_t>(kDumpFileSize);
  }
  return -ENOENT;
}

int DeviceModel::open(DeviceFile file, OpenIntent intent) {
  if (gone_) return -ENOENT;
  act_on_due_commands();
  if (!intent.write) return 0;
  if (file != DeviceFile::command) return -EACCES;
  if (const int error = prepare_command_write(); error != 0) return error == -EIO ? -ENOENT : error;
  if (intent.truncate) command_.clear();
  return 0;
}

// Checks that CMD.CMD may be changed now, and lets late (unflushed) data take effect
// first, as a delayed writeback would before the file is rewritten.
int DeviceModel::prepare_command_write() {
  if (!gone_ && options_.disappear_after == 0u) disappear();
  if (gone_) return -EIO;
  if (options_.drop_out_after && drop_out_ == DropOut::none &&
      dump_reads_ >= *options_.drop_out_after) {
    drop_out_ = DropOut::away;
    bank_.reset();
    log_.add("dropped out");
  }
  if (drop_out_ == DropOut::away) return -EIO;
  if (options_.refuse_commands) return -EACCES;
  if (options_.read_only) return -EROFS;
  apply_pending();
  return 0;
}

std::int64_t DeviceModel::read(DeviceFile file, std::uint64_t offset,
                               std::span<std::uint8_t> out) {
  if (gone_) return -EIO;
  act_on_due_commands();
  const auto size = static_cast<std::uint64_t>(file_size(file));
  const std::size_t count =
      offset >= size ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), size - offset));
  const auto served = out.first(count);
  switch (file) {
    case DeviceFile::command:
      // Past the end there is nothing to copy, and no iterator to form there.
      if (count != 0) {
        std::copy_n(command_.begin() + static_cast<std::ptrdiff_t>(offset), count, served.begin());
      }
      break;
    case DeviceFile::driver:
      log_.add(format_line("read T-DRIVER.DMP offset=%llu length=%zu",
                           static_cast<unsigned long long>(offset), out.size()));
      read_driver(offset, served);
      break;
    case DeviceFile::dump:
      read_dump(offset, out);
      break;
  }
  return static_cast<std::int64_t>(count);
}

void DeviceModel::read_driver(std::uint64_t offset, std::span<std::uint8_t> out) {
  for (std::size_t i = 0; i < out.size(); ++i) {
    const std::uint64_t at = offset + i;
    if (at < kAnswerAreaSize) {
      out[i] = answer_[at];
    } else if (at - kFirmwareIdOffset < kFirmwareIdSize) {
      out[i] = options_.firmware_id[at - kFirmwareIdOffset];
    } else {
      out[i] = 0;
    }
  }
}

// Serves one read of DUMP.ROM (out is the whole request), counts it towards the
// disappearance and paces it to the configured rate.
void DeviceModel::read_dump(std::uint64_t offset, std::span<std::uint8_t> out) {
  if (drop_out_ == DropOut::away) {
    drop_out_ = DropOut::back;
    log_.add("back");
  }
  const std::optional<unsigned> served = served_bank();
  if (served) {
    log_.add(format_line("read DUMP.ROM offset=%llu length=%zu bank=%u",
                         static_cast<unsigned long long>(offset), out.size(), *served));
  } else {
    log_.add(format_line("read DUMP.ROM offset=%llu length=%zu bank=none",
                         static_cast<unsigned long long>(offset), out.size()));
  }
  const std::size_t count =
      offset >= kDumpFileSize ? 0 : std::min<std::size_t>(out.size(), kDumpFileSize - offset);
  if (count == 0) {
    // Past the end: nothing to serve, and no position inside the bank to form.
  } else if (reset_) {
    // A cartridge that reset lets go of the bus, whatever bank the commands select.
    std::fill_n(out.begin(), count, std::uint8_t{0xFF});
  } else if (served) {
    const auto bank = std::span(options_.cartridge).subspan(*served * kBankSize, kBankSize);
    std::copy_n(bank.begin() + static_cast<std::ptrdiff_t>(offset), count, out.begin());
    spoil_bank_read(*served, offset, out.first(count));
  } else {
    // An unpowered cartridge slot reads as an open bus.
    std::fill_n(out.begin(), count, std::uint8_t{0xFF});
  }
  if (options_.read_rate != 0) {
    sleep(std::chrono::microseconds(count * 1'000'000ull / options_.read_rate));
  }
  ++dump_reads_;
  if (options_.reset_after && dump_reads_ >= *options_.reset_after && !reset_) {
    reset_ = true;
    log_.add("reset");
  }
  if (options_.disappear_after && dump_reads_ >= *options_.disappear_after) disappear();
}

// The contact faults: a stuck line holds its level in every byte; a flaky contact spoils
// some reads with a few flipped bits; an unstable bank never reads the same twice, its
// read count mixed into four bytes at 0x1000 besides a few random flips.
void DeviceModel::spoil_bank_read(unsigned bank, std::uint64_t offset, std::span<std::uint8_t> out) {
  for (std::uint8_t& byte : out) {
    byte = static_cast<std::uint8_t>((byte & ~options_.stuck_at_0) | options_.stuck_at_1);
  }
  if (options_.flip_percent != 0 &&
      std::uniform_int_distribution<std::uint32_t>(0, 99)(random_) < options_.flip_percent) {
    flip_random_bits(out, std::uniform_int_distribution<unsigned>(1, 3)(random_));
  }
  if ((options_.unstable_banks >> bank & 1) != 0) {
    const std::uint32_t count = ++unstable_reads_;
    for (std::uint64_t i = 0; i < 4; ++i) {
      const std::uint64_t at = kUnstableMarkOffset + i;
      if (at >= offset && at - offset < out.size()) out[at - offset] ^= static_cast<std::uint8_t>(count >> (8 * i));
    }
    flip_random_bits(out, 4);
  }
}

void DeviceModel::flip_random_bits(std::span<std::uint8_t> out, unsigned count) {
  if (out.empty()) return;
  std::uniform_int_distribution<std::size_t> position(0, out.size() - 1);
  std::uniform_int_distribution<unsigned> bit(0, 7);
  for (unsigned i = 0; i < count; ++i) out[position(random_)] ^= static_cast<std::uint8_t>(1u << bit(random_));
}

std::int64_t DeviceModel::write_command(std::uint64_t offset, std::span<const std::uint8_t> data) {
  act_on_due_commands();
  if (const int error = prepare_command_write(); error != 0) return error;
  log_.add(format_line("write CMD.CMD offset=%llu length=%zu",
                       static_cast<unsigned long long>(offset), data.size()));
  if (offset > kCommandFileLimit || data.size() > kCommandFileLimit - offset) return -EFBIG;
  const std::uint64_t end = offset + data.size();
  if (command_.size() < end) command_.resize(static_cast<std::size_t>(end));
  std::copy(data.begin(), data.end(), command_.begin() + static_cast<std::ptrdiff_t>(offset));
  if (options_.write_through) {
    pending_ = pending_ ? std::pair{std::min(pending_->first, offset), std::max(pending_->second, end)}
                        : std::pair{offset, end};
  } else {
    act_on_sectors(offset, end);
  }
  sleep(std::chrono::microseconds(options_.command_latency_us));
  return static_cast<std::int64_t>(data.size());
}

int DeviceModel::truncate_command(std::uint64_t size) {
  if (const int error = prepare_command_write(); error != 0) return error == -EIO ? -ENOENT : error;
  if (size > kCommandFileLimit) return -EFBIG;
  command_.resize(static_cast<std::size_t>(size));
  return 0;
}

int DeviceModel::fsync_command() {
  if (gone_) return -EIO;
  log_.add("fsync CMD.CMD");
  apply_pending();
  return 0;
}

void DeviceModel::apply_pending() {
  if (!pending_) return;
  const auto [begin, end] = *pending_;
  pending_.reset();
  act_on_sectors(begin, end);
}

// Acts on every whole sector that the byte range [begin, end) touches. A sector that
// the file does not yet hold in full waits for the write that completes it.
void DeviceModel::act_on_sectors(std::uint64_t begin, std::uint64_t end) {
  for (std::uint64_t sector = begin / kSectorSize; sector * kSectorSize < end; ++sector) {
    const std::uint64_t start = sector * kSectorSize;
    if (start + kSectorSize > command_.size()) break;
    if (options_.act_after_ms != 0) {
      // Acted on only once its time has come, at the first operation after that.
      const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.act_after_ms);
      late_commands_.emplace_back(due, std::vector<std::uint8_t>(command_.begin() + static_cast<std::ptrdiff_t>(start),
                                                                 command_.begin() + static_cast<std::ptrdiff_t>(start + kSectorSize)));
      continue;
    }
    handle_sector(SectorView(command_.data() + start, kSectorSize));
  }
}

// A late bank register serves the selection of bank_lag commands ago; before that many
// commands, the state the device started in (no bank).
std::optional<unsigned> DeviceModel::served_bank() const {
  if (options_.bank_lag == 0) return bank_;
  if (bank_history_.size() <= options_.bank_lag) return std::nullopt;
  return bank_history_[bank_history_.size() - 1 - options_.bank_lag];
}

void DeviceModel::act_on_due_commands() {
  const auto now = std::chrono::steady_clock::now();
  while (!late_commands_.empty() && late_commands_.front().first <= now) {
    const std::vector<std::uint8_t> sector = std::move(late_commands_.front().second);
    late_commands_.pop_front();
    handle_sector(SectorView(sector.data(), kSectorSize));
  }
}

void DeviceModel::disappear() {
  if (gone_) return;
  gone_ = true;
  log_.add("gone");
}

void DeviceModel::sleep(std::chrono::microseconds duration) {
  if (duration.count() <= 0) return;
  if (sleeper_) {
    sleeper_(duration);
    return;
  }
  // A sleep wakes late by the timer slack and the scheduler's delay, commonly 50 to 200 us,
  // which would slow a 35 MB/s device (1.9 ms per 64 KiB read) by several percent. The
  // sleep ends early and the last stretch is waited out on the clock, so that every
  // read and write takes the time its size and the rate give.
  using Clock = std::chrono::steady_clock;
  constexpr auto kLastStretch = std::chrono::microseconds(500);
  const auto deadline = Clock::now() + duration;
  if (duration > kLastStretch) std::this_thread::sleep_until(deadline - kLastStretch);
  while (Clock::now() < deadline) {
  }
}

}  // namespace msxsim
