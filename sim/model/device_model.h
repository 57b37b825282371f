// The simulated dump device as a plain object: the three files of its drive, the
// command sectors written to CMD.CMD, and the faults and pacing that the FUSE front
// and the tests ask for. No FUSE here, so tests and fuzzers call it directly.
//
// Every operation returns what a file system handler would: a count or 0 on success,
// a negative errno value on failure. The object is not thread-safe; the FUSE front
// runs single-threaded.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "model/event_log.h"
#include "model/layout.h"
#include "model/sector.h"

namespace msxsim {

struct DeviceOptions {
  // kCartridgeSize bytes; empty means the synthetic cartridge.
  std::vector<std::uint8_t> cartridge;
  std::array<std::uint8_t, kFirmwareIdSize> firmware_id = {'S', 'I', 'M', 'D', 'E', 'V', ' ', 'F',
                                                           'W', ' ', '1', '.', '0', '2', 0, 0};
  // Answer to the block query from T-DRIVER.DMP offset 0 (at most kAnswerAreaSize bytes);
  // unset, the device answers "BLOCK ANSWER #<n>" and a pattern.
  std::optional<std::vector<std::uint8_t>> block_answer;
  // Answer to the word query; unset, (value ^ 0xA5A5) & 0xFFFF.
  std::optional<std::uint16_t> word_answer;
  // Written data takes effect at fsync of CMD.CMD, or late at its next open for writing.
  bool write_through = false;
  // The device goes away after this many DUMP.ROM reads (0: at the first command write).
  std::optional<std::uint32_t> disappear_after;
  // After this many DUMP.ROM reads the device drops out: command writes fail until the
  // next DUMP.ROM read, when it is back, powered down: it has forgotten the begin command.
  std::optional<std::uint32_t> drop_out_after;
  // After this many DUMP.ROM reads the cartridge resets without a word: every later read
  // serves 0xFF, and every command is still taken (no begin brings it back).
  std::optional<std::uint32_t> reset_after;
  bool refuse_commands = false;  // opening CMD.CMD for writing fails with EACCES
  bool read_only = false;        // opening CMD.CMD for writing fails with EROFS
  bool short_driver = false;     // T-DRIVER.DMP ends inside the identification
  std::uint64_t read_rate = 0;   // DUMP.ROM bytes per second, 0 = unpaced
  std::uint32_t command_latency_us = 0;  // added to every CMD.CMD write
  // Bad contacts, on the cartridge data served in DUMP.ROM:
  std::uint32_t flip_percent = 0;  // chance per read, in percent, of 1 to 3 flipped bits
  std::uint8_t stuck_at_0 = 0;     // data lines (D0 = bit 0) that always read 0
  std::uint8_t stuck_at_1 = 0;     // data lines that always read 1
  std::uint32_t unstable_banks = 0;  // banks (bank n = bit n) that read differently every time
  // A mapper that mishears: chance per bank selection, in percent, that another bank
  // (any of the other 31, at random) is selected instead.
  std::uint32_t misselect_percent = 0;
  std::uint64_t seed = 1;          // of the flips and misselections, so that a run can be repeated
  // Devices that act on commands late or not at all, which a dump that reads right after
  // each command cannot tell from one that acts at once:
  std::uint32_t bank_lag = 0;      // the bank register takes a selection this many commands late
  std::uint32_t act_after_ms = 0;  // every command acts this long after the write that carried it
  std::uint32_t drop_busy_ms = 0;  // a command within this long of the last one acted on is lost

  bool operator==(const DeviceOptions&) const = default;
};

struct OpenIntent {
  bool write = false;
  bool truncate = false;
};

using Sleeper = std::function<void(std::chrono::microseconds)>;

class DeviceModel {
 public:
  // sleeper serves the pacing and latency options; tests pass one that records.
  explicit DeviceModel(DeviceOptions options, Sleeper sleeper = {});

  // Lookup/stat of a file: its size, or -ENOENT once the device is gone.
  std::int64_t file_size(DeviceFile file) const;
  bool gone() const { return gone_; }

  int open(DeviceFile file, OpenIntent intent);
  std::int64_t read(DeviceFile file, std::uint64_t offset, std::span<std::uint8_t> out);

  // The CMD.CMD write path, robust for any offset, size and content: the fuzzing entry.
  std::int64_t write_command(std::uint64_t offset, std::span<const std::uint8_t> data);
  int truncate_command(std::uint64_t size);
  int fsync_command();

  // Bank served in DUMP.ROM, none before the begin command.
  std::optional<unsigned> selected_bank() const { return bank_; }
  const std::vector<std::uint8_t>& command_content() const { return command_; }

  EventLog& log() { return log_; }
  const std::vector<std::string>& events() const { return log_.lines(); }

 private:
  int prepare_command_write();
  void act_on_sectors(std::uint64_t begin, std::uint64_t end);
  void apply_pending();
  void handle_sector(SectorView sector);
  void handle_dump_command(SectorView sector);
  void handle_service_command(SectorView sector);
  void read_dump(std::uint64_t offset, std::span<std::uint8_t> out);
  void read_driver(std::uint64_t offset, std::span<std::uint8_t> out);
  void spoil_bank_read(unsigned bank, std::uint64_t offset, std::span<std::uint8_t> out);
  void flip_random_bits(std::span<std::uint8_t> out, unsigned count);
  void disappear();
  void sleep(std::chrono::microseconds duration);
  void act_on_due_commands();
  std::optional<unsigned> served_bank() const;

  DeviceOptions options_;
  Sleeper sleeper_;
  EventLog log_;
  std::vector<std::uint8_t> command_;  // content of CMD.CMD
  std::array<std::uint8_t, kAnswerAreaSize> answer_{};
  std::optional<unsigned> bank_;
  std::uint32_t dump_reads_ = 0;
  std::uint32_t block_queries_ = 0;
  std::uint32_t unstable_reads_ = 0;
  std::mt19937_64 random_;
  std::mt19937_64 select_random_;  // apart from random_, so that the flips do not move with it
  bool reset_ = false;
  bool gone_ = false;
  enum class DropOut { none, away, back };
  DropOut drop_out_ = DropOut::none;
  // Write-through mode: the written range not yet taken up by the device, [begin, end).
  std::optional<std::pair<std::uint64_t, std::uint64_t>> pending_;
  // The bank register after each command acted on, the latest last (bank_lag + 1 kept).
  std::deque<std::optional<unsigned>> bank_history_;
  // Commands written but not yet acted on (act_after_ms), with when each is due.
  std::deque<std::pair<std::chrono::steady_clock::time_point, std::vector<std::uint8_t>>> late_commands_;
  std::optional<std::chrono::steady_clock::time_point> last_acted_;  // drop_busy_ms
};

}  // namespace msxsim
