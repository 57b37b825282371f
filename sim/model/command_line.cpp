// Parsing of msxdump-sim's options into DeviceOptions.
#include "model/command_line.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <string_view>

#include "model/cartridge.h"

namespace msxsim {

namespace {

// Decimal, or hexadecimal with a 0x prefix; the whole text must be the number.
bool parse_number(std::string_view text, std::uint64_t max, std::uint64_t& out) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  std::uint64_t value = 0;
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (text.empty() || status != std::errc{} || end != text.data() + text.size() || value > max) {
    return false;
  }
  out = value;
  return true;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool parse_hex_bytes(std::string_view text, std::vector<std::uint8_t>& out) {
  if (text.empty() || text.size() % 2 != 0 || text.size() / 2 > kAnswerAreaSize) return false;
  out.clear();
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = hex_digit(text[i]);
    const int low = hex_digit(text[i + 1]);
    if (high < 0 || low < 0) return false;
    out.push_back(static_cast<std::uint8_t>(high << 4 | low));
  }
  return true;
}

class Parser {
 public:
  Parser(CommandLine& out, std::string& error) : out_(out), error_(error) {}

  bool option(std::string_view name, const std::string* value) {
    DeviceOptions& device = out_.device;
    if (name == "--write-through") return flag(value, device.write_through);
    if (name == "--refuse-commands") return flag(value, device.refuse_commands);
    if (name == "--read-only") return flag(value, device.read_only);
    if (name == "--short-driver") return flag(value, device.short_driver);
    if (name == "--help" || name == "-h") return flag(value, out_.help);
    if (name == "--version") return flag(value, out_.version);
    if (name == "--sector-aligned") return alignment(value);
    if (value == nullptr) return fail(std::string(name) + " needs a value, or is unknown");
    if (name == "--rom") return load_cartridge_file(*value, device.cartridge, error_);
    if (name == "--log") return not_empty(name, *value, out_.log_path);
    if (name == "--label") return not_empty(name, *value, out_.label);
    if (name == "-o") return not_empty(name, *value, out_.mount_options.emplace_back());
    if (name == "--firmware") return firmware(*value);
    if (name == "--block-answer") {
      return parse_hex_bytes(*value, device.block_answer.emplace()) ||
             fail("--block-answer needs an even number of hex digits, 1 to 32768 bytes");
    }
    std::uint64_t number = 0;
    if (name == "--word-answer") {
      if (!parse_number(*value, 0xFFFF, number)) return fail("--word-answer needs 0 to 65535");
      device.word_answer = static_cast<std::uint16_t>(number);
      return true;
    }
    if (name == "--disappear-after") {
      if (!parse_number(*value, std::numeric_limits<std::uint32_t>::max(), number)) {
        return fail("--disappear-after needs a count of DUMP.ROM reads");
      }
      device.disappear_after = static_cast<std::uint32_t>(number);
      return true;
    }
    if (name == "--unmount-after") {
      if (!parse_number(*value, std::numeric_limits<std::uint32_t>::max(), number) || number == 0) {
        return fail("--unmount-after needs a count of DUMP.ROM reads, 1 or more");
      }
      out_.unmount_after = static_cast<std::uint32_t>(number);
      return true;
    }
    if (name == "--drop-out-after") {
      if (!parse_number(*value, std::numeric_limits<std::uint32_t>::max(), number)) {
        return fail("--drop-out-after needs a count of DUMP.ROM reads");
      }
      device.drop_out_after = static_cast<std::uint32_t>(number);
      return true;
    }
    if (name == "--reset-after") {
      if (!parse_number(*value, std::numeric_limits<std::uint32_t>::max(), number)) {
        return fail("--reset-after needs a count of DUMP.ROM reads");
      }
      device.reset_after = static_cast<std::uint32_t>(number);
      return true;
    }
    if (name == "--misselect") {
      if (!parse_number(*value, 100, number)) return fail("--misselect needs a percentage, 0 to 100");
      device.misselect_percent = static_cast<std::uint32_t>(number);
      return true;
    }
    if (name == "--read-rate") {
      if (!parse_number(*value, std::numeric_limits<std::uint32_t>::max(), number)) {
        return fail("--read-rate needs bytes per second (0 = unpaced)");
      }
      device.read_rate = number;
      return true;
    }
    if (name == "--command-latency-us") {
      // Ten seconds per write is far beyond any device; more is a typo.
      if (!parse_number(*value, 10'000'000, number)) {
        return fail("--command-latency-us needs 0 to 10000000 microseconds");
      }
      device.command_latency_us = static_cast<std::uint32_t>(number);
      return true;
    }
    if (name == "--bank-lag") {
      if (!parse_number(*value, 31, number)) return fail("--bank-lag needs a count of commands, 0 to 31");
      device.bank_lag = static_cast<std::uint32_t>(number);
      return true;
    }
    if (name == "--act-after-ms" || name == "--drop-busy-ms") {
      // Ten seconds is far beyond any device; more is a typo.
      if (!parse_number(*value, 10'000, number)) return fail(std::string(name) + " needs 0 to 10000 milliseconds");
      (name == "--act-after-ms" ? device.act_after_ms : device.drop_busy_ms) = static_cast<std::uint32_t>(number);
      return true;
    }
    if (name == "--flaky-contact") {
      if (!parse_number(*value, 100, number)) return fail("--flaky-contact needs a percentage, 0 to 100");
      device.flip_percent = static_cast<std::uint32_t>(number);
      return true;
    }
    if (name == "--seed") {
      if (!parse_number(*value, std::numeric_limits<std::uint64_t>::max(), number)) {
        return fail("--seed needs a number");
      }
      device.seed = number;
      return true;
    }
    if (name == "--unstable-bank") {
      if (!parse_number(*value, kBankCount - 1, number)) return fail("--unstable-bank needs a bank, 0 to 31");
      device.unstable_banks |= 1u << number;
      return true;
    }
    if (name == "--stuck-line") return stuck_line(*value);
    return fail("unknown option " + std::string(name));
  }

 private:
  bool fail(std::string message) {
    error_ = std::move(message);
    return false;
  }

  bool flag(const std::string* value, bool& target) {
    if (value != nullptr) return fail("a switch takes no value: " + *value);
    target = true;
    return true;
  }

  bool alignment(const std::string* value) {
    if (value == nullptr || *value == "direct") {
      out_.alignment = SectorAlignment::direct;
    } else if (*value == "always") {
      out_.alignment = SectorAlignment::always;
    } else {
      return fail("--sector-aligned takes no value, =direct or =always");
    }
    return true;
  }

  bool not_empty(std::string_view name, const std::string& value, std::string& target) {
    if (value.empty()) return fail(std::string(name) + " needs a value");
    target = value;
    return true;
  }

  // "D3=0" or "3=1": data line 3 always reads 0 (or 1).
  bool stuck_line(std::string_view text) {
    if (!text.empty() && (text[0] == 'D' || text[0] == 'd')) text.remove_prefix(1);
    if (text.size() != 3 || text[0] < '0' || text[0] > '7' || text[1] != '=' ||
        (text[2] != '0' && text[2] != '1')) {
      return fail("--stuck-line takes a data line and its level, such as D3=0");
    }
    const auto line = static_cast<std::uint8_t>(1u << (text[0] - '0'));
    DeviceOptions& device = out_.device;
    (text[2] == '0' ? device.stuck_at_0 : device.stuck_at_1) |= line;
    (text[2] == '0' ? device.stuck_at_1 : device.stuck_at_0) &= static_cast<std::uint8_t>(~line);
    return true;
  }

  bool firmware(const std::string& text) {
    if (text.size() > kFirmwareIdSize) return fail("--firmware takes at most 16 bytes");
    out_.device.firmware_id.fill(0);
    std::memcpy(out_.device.firmware_id.data(), text.data(), text.size());
    return true;
  }

  CommandLine& out_;
  std::string& error_;
};

bool takes_value(std::string_view name) {
  static constexpr std::string_view kSwitches[] = {"--write-through", "--refuse-commands",
                                                   "--read-only", "--short-driver", "--help",
                                                   "-h", "--version", "--sector-aligned"};
  for (std::string_view known : kSwitches) {
    if (name == known) return false;
  }
  return true;
}

}  // namespace

bool parse_command_line(std::span<const std::string> args, CommandLine& out, std::string& error) {
  Parser parser(out, error);
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.size() > 2 && arg.starts_with("-o")) {
      const std::string value = arg.substr(2);
      if (!parser.option("-o", &value)) return false;
      continue;
    }
    if (arg.starts_with("-") && arg.size() > 1) {
      const std::size_t equals = arg.find('=');
      if (arg.starts_with("--") && equals != std::string::npos) {
        const std::string value = arg.substr(equals + 1);
        if (!parser.option(std::string_view(arg).substr(0, equals), &value)) return false;
      } else if (!takes_value(arg)) {
        if (!parser.option(arg, nullptr)) return false;
      } else if (i + 1 < args.size()) {
        if (!parser.option(arg, &args[++i])) return false;
      } else if (!parser.option(arg, nullptr)) {
        return false;
      }
      continue;
    }
    if (!out.mount_point.empty()) {
      error = "one mount point only; also got " + arg;
      return false;
    }
    out.mount_point = arg;
  }
  if (out.mount_point.empty() && !out.help && !out.version) {
    error = "no mount point given";
    return false;
  }
  return true;
}

const char* usage_text() {
  return "usage: msxdump-sim MOUNTPOINT [options]\n"
         "  --rom FILE                 cartridge image, exactly 2097152 bytes\n"
         "                             (default: a synthetic cartridge)\n"
         "  --firmware TEXT            firmware identification, at most 16 bytes\n"
         "  --block-answer HEX         answer of the block query (default: derived)\n"
         "  --word-answer N            answer of the word query (default: derived)\n"
         "  --write-through            commands take effect at fsync of CMD.CMD\n"
         "  --disappear-after N        device gone after N reads of DUMP.ROM\n"
         "  --unmount-after N          unmount and end after N reads of DUMP.ROM\n"
         "  --drop-out-after N         after N reads of DUMP.ROM, command writes fail\n"
         "                             until the next read; the device forgets the begin\n"
         "                             command\n"
         "  --reset-after N            the cartridge resets silently after N reads of\n"
         "                             DUMP.ROM: every later read serves 0xFF\n"
         "  --misselect PERCENT        chance per bank selection that another bank is\n"
         "                             selected instead\n"
         "  --refuse-commands          opening CMD.CMD for writing fails (EACCES)\n"
         "  --read-only                medium write-protected (EROFS)\n"
         "  --short-driver             T-DRIVER.DMP cut inside the identification\n"
         "  --sector-aligned[=always]  refuse (EINVAL) direct reads and writes whose\n"
         "                             offset or length is not a multiple of 512, as a\n"
         "                             block device does; =always: every read and write\n"
         "  --read-rate BYTES_PER_SEC  pace DUMP.ROM reads (0 = unpaced)\n"
         "  --command-latency-us N     latency added to every CMD.CMD write\n"
         "  --bank-lag N               the bank register takes each selection N commands\n"
         "                             late\n"
         "  --act-after-ms T           every command acts T ms after its write\n"
         "  --drop-busy-ms T           a command within T ms of the last one acted on is\n"
         "                             lost\n"
         "  --flaky-contact PERCENT    chance per DUMP.ROM read of 1 to 3 flipped bits\n"
         "  --seed N                   seed of the flips and misselections (default 1)\n"
         "  --stuck-line Dn=0|1        data line n (0 to 7) always reads 0, or 1\n"
         "  --unstable-bank N          bank N reads differently every time\n"
         "  --log FILE                 append the event log to FILE\n"
         "  --label TEXT               volume label, served in .windows-label for Wine\n"
         "  -o OPTIONS                 mount options passed on to FUSE\n"
         "  -h, --help                 print this text\n"
         "  --version                  print the version\n";
}

}  // namespace msxsim
