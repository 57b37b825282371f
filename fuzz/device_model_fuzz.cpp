// The simulated device's handling of CMD.CMD: any writes at any offsets, truncations,
// opens, fsyncs and reads, under any of its fault options. The target keeps its own copy
// of the file and its own CRC-16 and works out which sectors the device must take up;
// each operation must log exactly one command per valid sector taken up and one
// "sector invalid" per other sector, and the file must hold what was written.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_input.h"
#include "model/device_model.h"

namespace {

using msxsim::DeviceFile;
constexpr std::size_t kSector = 512;

// Bits enter from the top down, the register starts at zero and nothing is inverted at the end.
// The single byte 0x01 shifts seven zero bits through unchanged, and its last bit then leaves
// 0x1021.
std::uint16_t crc16(const std::uint8_t* data, std::size_t size) {
  std::uint16_t crc = 0;
  for (std::size_t i = 0; i < size; ++i) {
    for (int bit = 7; bit >= 0; --bit) {
      const bool feedback = ((crc >> 15) ^ (data[i] >> bit)) & 1;
      crc = static_cast<std::uint16_t>(crc << 1);
      if (feedback) crc ^= 0x1021;
    }
  }
  return crc;
}

// The marker is tested first, so a sector with both a wrong marker and a wrong CRC counts only as
// a marker failure. The trailer is big-endian and covers bytes 0 to 509.
bool valid_sector(const std::uint8_t* sector, bool& bad_marker) {
  bad_marker = sector[0] != 0x5A;
  if (bad_marker) return false;
  return crc16(sector, 510) == (sector[510] << 8 | sector[511]);
}

struct Expected {
  std::size_t commands = 0;
  std::size_t bad_marker = 0;
  std::size_t bad_crc = 0;
};

// The target's own account of CMD.CMD and of what the device still has to take up.
struct Mirror {
  std::vector<std::uint8_t> file;
  // Half-open byte range written but not yet judged; set only under write_through.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> pending;

  // Judges every whole sector the range touches, reading the mirrored file, so a new write must be
  // copied in first. Range 700 to 1100 covers the sectors at 512 and 1024, the second only if the
  // file holds at least 1536 bytes.
  void act(std::uint64_t begin, std::uint64_t end, Expected& expected) const {
    for (std::uint64_t start = begin / kSector * kSector; start < end; start += kSector) {
      if (start + kSector > file.size()) break;
      bool bad_marker = false;
      if (valid_sector(file.data() + start, bad_marker)) {
        ++expected.commands;
      } else if (bad_marker) {
        ++expected.bad_marker;
      } else {
        ++expected.bad_crc;
      }
    }
  }
  // Sectors are judged by the content the file has now, so callers run this before they change the
  // file. The range is cleared so that it is counted once.
  void apply_pending(Expected& expected) {
    if (!pending) return;
    const auto [begin, end] = *pending;
    pending.reset();
    act(begin, end, expected);
  }
};

// Any line without one of these prefixes counts as a command, so a new kind of log line in the
// model must be added here.
bool is_command(const std::string& line) {
  static const char* const kNotCommands[] = {"write CMD.CMD", "fsync", "read ", "gone",
                                             "sector invalid"};
  return std::none_of(std::begin(kNotCommands), std::end(kNotCommands),
                      [&line](const char* prefix) { return line.rfind(prefix, 0) == 0; });
}

// Only lines from index from onwards are counted, which limits the check to what one operation
// logged.
void check_events(const std::vector<std::string>& events, std::size_t from, const Expected& expected) {
  Expected seen;
  for (std::size_t i = from; i < events.size(); ++i) {
    const std::string& line = events[i];
    if (line == "sector invalid reason=marker") {
      ++seen.bad_marker;
    } else if (line == "sector invalid reason=crc") {
      ++seen.bad_crc;
    } else if (line.rfind("sector invalid", 0) == 0) {
      fuzz_fail("unknown invalid-sector reason");
    } else if (is_command(line)) {
      ++seen.commands;
    }
  }
  if (seen.commands != expected.commands) fuzz_fail("commands logged differ from valid sectors taken up");
  if (seen.bad_marker != expected.bad_marker) fuzz_fail("sectors refused for their marker differ");
  if (seen.bad_crc != expected.bad_crc) fuzz_fail("sectors refused for their CRC differ");
}

// A sector the device takes as valid: class and code from the input, a few parameter bytes,
// the marker and the trailer.
void framed_sector(FuzzInput& in, std::uint8_t* sector) {
  // The sector must have room for 512 bytes. The CRC is computed last because it covers everything
  // set before it.
  std::fill(sector, sector + kSector, 0);
  sector[0] = 0x5A;
  sector[1] = (in.u8() & 1) ? 0x14 : 0xF0;
  sector[2] = in.u8();
  in.bytes(sector + 3, 10);
  const std::uint16_t crc = crc16(sector, 510);
  sector[510] = static_cast<std::uint8_t>(crc >> 8);
  sector[511] = static_cast<std::uint8_t>(crc & 0xFF);
}

const std::vector<std::uint8_t>& cartridge() {
  static const std::vector<std::uint8_t> data = [] {
    std::vector<std::uint8_t> bytes(msxsim::kCartridgeSize);
    // The low byte of i * 7 repeats every 256 bytes; adding i >> 16 makes the 64 KiB blocks
    // differ, so offset 0 holds 0 and offset 0x10000 holds 1.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + (i >> 16));
    return bytes;
  }();
  return data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  const std::uint8_t flags = in.u8();
  msxsim::DeviceOptions options;
  options.cartridge = cartridge();
  options.write_through = flags & 1;
  options.refuse_commands = flags & 2;
  options.read_only = flags & 4;
  options.short_driver = flags & 8;
  // Bit 4 turns the option on and bits 5 to 7 give its value: flags 0x50 gives 2.
  if (flags & 16) options.disappear_after = (flags >> 5) & 7;
  // Kept apart because options is moved into the model on the next line.
  const bool write_through = options.write_through;
  // The callback returns at once, so delays passed to it take no real time.
  msxsim::DeviceModel model(std::move(options), [](std::chrono::microseconds) {});
  Mirror mirror;

  for (int step = 0; step < 64 && !in.empty(); ++step) {
    const std::uint8_t op = in.u8();
    const std::size_t before = model.events().size();
    Expected expected;
    // The remainder picks the operation; higher bits of the same byte choose variants within
    // several cases.
    switch (op % 7) {
      case 0:    // any bytes at any offset
      case 1: {  // whole framed sectors, possibly off the sector grid
        std::vector<std::uint8_t> bytes;
        std::uint64_t offset = 0;
        if (op % 7 == 0) {
          // Now and then right at the file's limit, where the device must refuse to grow.
          offset = op == 0x70 ? msxsim::kCommandFileLimit - in.u16() % 1024 : in.u16() % 8192;
          bytes.resize(in.u16() % 2048);
          in.bytes(bytes.data(), bytes.size());
        } else {
          const std::uint8_t where = in.u8();
          // The low four bits choose sector 0 to 15 and bit 4 adds a shift of 0 to 255 bytes: 0x13
          // starts at 1536 plus the next input byte.
          offset = (where & 15) * kSector + ((where & 16) ? in.u8() : 0);
          bytes.resize(((op >> 3) % 3 + 1) * kSector);
          for (std::size_t at = 0; at < bytes.size(); at += kSector) framed_sector(in, bytes.data() + at);
        }
        const std::int64_t result = model.write_command(offset, bytes);
        // A write refused for size still makes the device take up earlier pending sectors; other
        // errors leave them pending. This comes before the copy below, which could overwrite those
        // sectors.
        if (result >= 0 || result == -EFBIG) mirror.apply_pending(expected);
        if (result >= 0) {
          if (result != static_cast<std::int64_t>(bytes.size())) fuzz_fail("short command write");
          const std::uint64_t end = offset + bytes.size();
          // A gap between the old end and offset is filled with zeros.
          if (mirror.file.size() < end) mirror.file.resize(end);
          std::copy(bytes.begin(), bytes.end(), mirror.file.begin() + static_cast<std::ptrdiff_t>(offset));
          // With write_through the new range waits for a later operation; otherwise it is judged
          // now, after the copy.
          if (write_through) {
            mirror.pending = mirror.pending ? std::pair{std::min(mirror.pending->first, offset),
                                                        std::max(mirror.pending->second, end)}
                                            : std::pair{offset, end};
          } else {
            mirror.act(offset, end, expected);
          }
        }
        break;
      }
      case 2:
        if (model.fsync_command() == 0) mirror.apply_pending(expected);
        break;
      case 3: {
        const std::uint64_t length = (op & 8) ? msxsim::kCommandFileLimit + 1 : in.u16() % 8192;
        const int result = model.truncate_command(length);
        // Pending sectors are counted before the resize, so those about to be cut off still count.
        if (result == 0 || result == -EFBIG) mirror.apply_pending(expected);
        if (result == 0) mirror.file.resize(length);
        break;
      }
      case 4: {
        const msxsim::OpenIntent intent{(op & 8) != 0, (op & 16) != 0};
        const int result = model.open(DeviceFile::command, intent);
        // Only a successful open for writing takes up pending sectors, and it does so before any
        // truncation empties the file.
        if (result == 0 && intent.write) {
          mirror.apply_pending(expected);
          if (intent.truncate) mirror.file.clear();
        }
        break;
      }
      case 5: {
        const DeviceFile file = msxsim::kDeviceFiles[(op >> 3) % 3];
        const std::uint64_t offset = in.u32() % 0x20000;
        std::vector<std::uint8_t> out(in.u16() % 4096);
        const std::int64_t got = model.read(file, offset, out);
        if (got > static_cast<std::int64_t>(out.size())) fuzz_fail("read returned more than asked");
        // Content is compared for CMD.CMD only; the other files have just their byte count
        // checked.
        if (file == DeviceFile::command && got > 0 &&
            !std::equal(out.begin(), out.begin() + got, mirror.file.begin() + static_cast<std::ptrdiff_t>(offset))) {
          fuzz_fail("CMD.CMD reads back other bytes than were written");
        }
        break;
      }
      default: {
        const DeviceFile file = (op & 8) ? DeviceFile::driver : DeviceFile::dump;
        if (model.open(file, {true, false}) == 0) fuzz_fail("a data file opened for writing");
        break;
      }
    }
    // Runs after failed operations too: where expected stayed zero, any logged command or invalid
    // sector is a failure, and a refused operation must leave the content unchanged.
    check_events(model.events(), before, expected);
    if (model.command_content() != mirror.file) fuzz_fail("CMD.CMD content differs from what was written");
  }
  return 0;
}
