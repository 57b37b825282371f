// msxdump-sim's options: one table, from which the usage text and the parser both come,
// so that an option is its row and its use in the model.
#include "model/command_line.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

#include "model/cartridge.h"

namespace msxsim {

namespace {

// Decimal, or hexadecimal with a 0x prefix; the whole text must be the number.
bool parse_number(std::string_view text, std::uint64_t max, std::uint64_t& out) {
  // "0x1F" loses its prefix and is read in base 16 as 31. A bare "0x" is too short for that
  // branch, stays decimal and is refused because the parse stops at the x.
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  std::uint64_t value = 0;
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // from_chars stops at the first character that is no digit, so "12k" leaves end short of the
  // text. It takes no minus sign for an unsigned value, and reports a number beyond 64 bits
  // through status. out is written only on success.
  if (text.empty() || status != std::errc{} || end != text.data() + text.size() || value > max) {
    return false;
  }
  out = value;
  return true;
}

// A number from 0 to max into a field of the options; max fits the field.
template <typename Field>
bool number(std::string_view text, std::uint64_t max, Field& out) {
  std::uint64_t value = 0;
  if (!parse_number(text, max, value)) return false;
  out = static_cast<Field>(value);
  return true;
}

template <typename Field>
bool number(std::string_view text, std::uint64_t max, std::optional<Field>& out) {
  Field value{};
  if (!number(text, max, value)) return false;
  out = value;
  return true;
}

// A count of reads or bytes per second: whatever 32 bits hold.
constexpr std::uint64_t kMostCount = std::numeric_limits<std::uint32_t>::max();

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool parse_hex_bytes(std::string_view text, std::vector<std::uint8_t>& out) {
  // Two digits make one byte, so the limit applies to half the text length. An odd count is
  // refused here, which also keeps text[i + 1] inside the text below.
  if (text.empty() || text.size() % 2 != 0 || text.size() / 2 > kAnswerAreaSize) return false;
  out.clear();
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = hex_digit(text[i]);
    const int low = hex_digit(text[i + 1]);
    if (high < 0 || low < 0) return false;
    // "a5" gives 10 and 5, joined as 10 * 16 + 5 = 165.
    out.push_back(static_cast<std::uint8_t>(high << 4 | low));
  }
  return true;
}

// "D3=0" or "3=1": data line 3 always reads 0 (or 1); the line's other level is cleared,
// so that the last one given counts.
bool stuck_line(std::string_view text, DeviceOptions& device) {
  if (!text.empty() && (text[0] == 'D' || text[0] == 'd')) text.remove_prefix(1);
  if (text.size() != 3 || text[0] < '0' || text[0] > '7' || text[1] != '=' || (text[2] != '0' && text[2] != '1')) {
    return false;
  }
  const auto line = static_cast<std::uint8_t>(1u << (text[0] - '0'));
  (text[2] == '0' ? device.stuck_at_0 : device.stuck_at_1) |= line;
  (text[2] == '0' ? device.stuck_at_1 : device.stuck_at_0) &= static_cast<std::uint8_t>(~line);
  return true;
}

bool firmware(std::string_view text, DeviceOptions& device) {
  if (text.size() > kFirmwareIdSize) return false;
  device.firmware_id.fill(0);
  std::memcpy(device.firmware_id.data(), text.data(), text.size());
  return true;
}

bool not_empty(const std::string& value, std::string& target) {
  target = value;
  return !value.empty();
}

enum class Takes {
  nothing,         // a switch: "--read-only"
  value,           // "--seed N", "--seed=N"
  optional_value,  // "--sector-aligned", "--sector-aligned=always": the bare form stands for the row's bare value
};

// One option of msxdump-sim.
struct Row {
  std::string_view names[2];  // as the usage lists them; an unused one empty
  Takes takes;
  std::string_view shown;  // what the usage shows after the names: "FILE", "[=always]"; empty: nothing
  // Why the option refuses a value, after its name: "--seed needs a number". Empty: the
  // setter says why in error itself.
  std::string_view refusal;
  // Takes the value ("" for a switch) into the command line; false when it is not one the
  // option takes.
  bool (*set)(CommandLine& line, const std::string& value, std::string& error);
  std::string_view help;  // lines after the names, split by line feeds
  std::string_view bare = {};  // Takes::optional_value: the value the bare form stands for
};

static_assert(kBankCount == 32 && kFirmwareIdSize == 16 && kAnswerAreaSize == 32768,
              "the rows' refusals and help name these bounds");

constexpr Row kRows[] = {
    {{"--rom"}, Takes::value, "FILE", "",
     [](CommandLine& l, const std::string& v, std::string& e) { return load_cartridge_file(v, l.device.cartridge, e); },
     "cartridge image, exactly 2097152 bytes\n(default: a synthetic cartridge)"},
    {{"--firmware"}, Takes::value, "TEXT", "takes at most 16 bytes",
     [](CommandLine& l, const std::string& v, std::string&) { return firmware(v, l.device); },
     "firmware identification, at most 16 bytes"},
    {{"--block-answer"}, Takes::value, "HEX", "needs an even number of hex digits, 1 to 32768 bytes",
     [](CommandLine& l, const std::string& v, std::string&) {
       return parse_hex_bytes(v, l.device.block_answer.emplace());
     },
     "answer of the block query (default: derived)"},
    {{"--word-answer"}, Takes::value, "N", "needs 0 to 65535",
     [](CommandLine& l, const std::string& v, std::string&) { return number(v, 0xFFFF, l.device.word_answer); },
     "answer of the word query (default: derived)"},
    {{"--write-through"}, Takes::nothing, "", "",
     [](CommandLine& l, const std::string&, std::string&) { return l.device.write_through = true; },
     "commands take effect at fsync of CMD.CMD"},
    {{"--disappear-after"}, Takes::value, "N", "needs a count of DUMP.ROM reads",
     [](CommandLine& l, const std::string& v, std::string&) { return number(v, kMostCount, l.device.disappear_after); },
     "device gone after N reads of DUMP.ROM"},
    {{"--unmount-after"}, Takes::value, "N", "needs a count of DUMP.ROM reads, 1 or more",
     [](CommandLine& l, const std::string& v, std::string&) {
       return number(v, kMostCount, l.unmount_after) && l.unmount_after != 0;
     },
     "unmount and end after N reads of DUMP.ROM"},
    {{"--drop-out-after"}, Takes::value, "N", "needs a count of DUMP.ROM reads",
     [](CommandLine& l, const std::string& v, std::string&) { return number(v, kMostCount, l.device.drop_out_after); },
     "after N reads of DUMP.ROM, command writes fail\nuntil the next read; the device forgets the begin\ncommand"},
    {{"--reset-after"}, Takes::value, "N", "needs a count of DUMP.ROM reads",
     [](CommandLine& l, const std::string& v, std::string&) { return number(v, kMostCount, l.device.reset_after); },
     "the cartridge resets silently after N reads of\nDUMP.ROM: every later read serves 0xFF"},
    {{"--misselect"}, Takes::value, "PERCENT", "needs a percentage, 0 to 100",
     [](CommandLine& l, const std::string& v, std::string&) { return number(v, 100, l.device.misselect_percent); },
     "chance per bank selection that another bank is\nselected instead"},
    {{"--refuse-commands"}, Takes::nothing, "", "",
     [](CommandLine& l, const std::string&, std::string&) { return l.device.refuse_commands = true; },
     "opening CMD.CMD for writing fails (EACCES)"},
    {{"--read-only"}, Takes::nothing, "", "",
     [](CommandLine& l, const std::string&, std::string&) { return l.device.read_only = true; },
     "medium write-protected (EROFS)"},
    {{"--short-driver"}, Takes::nothing, "", "",
     [](CommandLine& l, const std::string&, std::string&) { return l.device.short_driver = true; },
     "T-DRIVER.DMP cut inside the identification"},
    {{"--sector-aligned"}, Takes::optional_value, "[=always]", "takes no value, =direct or =always",
     [](CommandLine& l, const std::string& v, std::string&) {
       if (v != "direct" && v != "always") return false;
       l.alignment = v == "direct" ? SectorAlignment::direct : SectorAlignment::always;
       return true;
     },
     "refuse (EINVAL) direct reads and writes whose\noffset or length is not a multiple of 512, as a\n"
     "block device does; =always: every read and write",
     "direct"},
    {{"--read-rate"}, Takes::value, "BYTES_PER_SEC", "needs bytes per second (0 = unpaced)",
     [](CommandLine& l, const std::string& v, std::string&) { return number(v, kMostCount, l.device.read_rate); },
     "pace DUMP.ROM reads (0 = unpaced)"},
    // Ten seconds per write is far beyond any device; more is a typo.
    {{"--command-latency-us"}, Takes::value, "N", "needs 0 to 10000000 microseconds",
     [](CommandLine& l, const std::string& v, std::string&) {
       return number(v, 10'000'000, l.device.command_latency_us);
     },
     "latency added to every CMD.CMD write"},
    {{"--bank-lag"}, Takes::value, "N", "needs a count of commands, 0 to 31",
     [](CommandLine& l, const std::string& v, std::string&) { return number(v, kBankCount - 1, l.device.bank_lag); },
     "the bank register takes each selection N commands\nlate"},
    // Ten seconds is far beyond any device; more is a typo.
    {{"--act-after-ms"}, Takes::value, "T", "needs 0 to 10000 milliseconds",
     [](CommandLine& l, const std::string& v, std::string&) { return number(v, 10'000, l.device.act_after_ms); },
     "every command acts T ms after its write"},
    {{"--drop-busy-ms"}, Takes::value, "T", "needs 0 to 10000 milliseconds",
     [](CommandLine& l, const std::string& v, std::string&) { return number(v, 10'000, l.device.drop_busy_ms); },
     "a command within T ms of the last one acted on is\nlost"},
    {{"--flaky-contact"}, Takes::value, "PERCENT", "needs a percentage, 0 to 100",
     [](CommandLine& l, const std::string& v, std::string&) { return number(v, 100, l.device.flip_percent); },
     "chance per DUMP.ROM read of 1 to 3 flipped bits"},
    {{"--seed"}, Takes::value, "N", "needs a number",
     [](CommandLine& l, const std::string& v, std::string&) {
       return number(v, std::numeric_limits<std::uint64_t>::max(), l.device.seed);
     },
     "seed of the flips and misselections (default 1)"},
    {{"--stuck-line"}, Takes::value, "Dn=0|1", "takes a data line and its level, such as D3=0",
     [](CommandLine& l, const std::string& v, std::string&) { return stuck_line(v, l.device); },
     "data line n (0 to 7) always reads 0, or 1"},
    {{"--unstable-bank"}, Takes::value, "N", "needs a bank, 0 to 31",
     [](CommandLine& l, const std::string& v, std::string&) {
       std::uint32_t bank = 0;
       if (!number(v, kBankCount - 1, bank)) return false;
       l.device.unstable_banks |= 1u << bank;
       return true;
     },
     "bank N reads differently every time"},
    {{"--log"}, Takes::value, "FILE", "needs a value",
     [](CommandLine& l, const std::string& v, std::string&) { return not_empty(v, l.log_path); },
     "append the event log to FILE"},
    {{"--label"}, Takes::value, "TEXT", "needs a value",
     [](CommandLine& l, const std::string& v, std::string&) { return not_empty(v, l.label); },
     "volume label, served in .windows-label for Wine"},
    {{"-o"}, Takes::value, "OPTIONS", "needs a value",
     [](CommandLine& l, const std::string& v, std::string&) { return not_empty(v, l.mount_options.emplace_back()); },
     "mount options passed on to FUSE"},
    {{"-h", "--help"}, Takes::nothing, "", "",
     [](CommandLine& l, const std::string&, std::string&) { return l.help = true; }, "print this text"},
    {{"--version"}, Takes::nothing, "", "",
     [](CommandLine& l, const std::string&, std::string&) { return l.version = true; }, "print the version"},
};

// Where an option's help starts: the names and what follows them in the columns before it.
constexpr std::size_t kHelpColumn = 29;

const Row* find_row(std::string_view name) {
  for (const Row& row : kRows) {
    for (const std::string_view spelling : row.names) {
      if (!spelling.empty() && spelling == name) return &row;
    }
  }
  return nullptr;
}

// "  --rom FILE    help", the help's further lines under its first.
std::string usage_lines(const Row& row) {
  std::string text = "  ";
  for (const std::string_view name : row.names) {
    if (name.empty()) continue;
    if (text.size() > 2) text += ", ";
    text += name;
  }
  // An optional value is written onto the name, as it must be given: "--sector-aligned[=always]".
  if (row.takes == Takes::value) text += ' ';
  text += row.shown;
  text.resize(std::max(text.size() + 2, kHelpColumn), ' ');
  for (std::size_t at = 0; at <= row.help.size();) {
    const std::size_t end = std::min(row.help.find('\n', at), row.help.size());
    if (at != 0) text.append(kHelpColumn, ' ');
    text.append(row.help.substr(at, end - at));
    text += '\n';
    at = end + 1;
  }
  return text;
}

// One option and its value (nullptr: none given); false with the reason in error.
bool take_option(std::string_view name, const std::string* value, CommandLine& out, std::string& error) {
  const Row* row = find_row(name);
  if (row == nullptr || (row->takes == Takes::value && value == nullptr)) {
    error = value == nullptr ? std::string(name) + " needs a value, or is unknown"
                             : "unknown option " + std::string(name);
    return false;
  }
  if (row->takes == Takes::nothing && value != nullptr) {
    error = "a switch takes no value: " + *value;
    return false;
  }
  const std::string given = value != nullptr ? *value : std::string(row->bare);
  if (row->set(out, given, error)) return true;
  if (!row->refusal.empty()) error = std::string(name) + " " + std::string(row->refusal);
  return false;
}

// Whether the argument after this one is its value: an option that takes one, or one
// that is unknown (which is then refused as unknown).
bool takes_next_argument(std::string_view name) {
  const Row* row = find_row(name);
  return row == nullptr || row->takes == Takes::value;
}

}  // namespace

bool parse_command_line(std::span<const std::string> args, CommandLine& out, std::string& error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.size() > 2 && arg.starts_with("-o")) {
      const std::string value = arg.substr(2);
      if (!take_option("-o", &value, out, error)) return false;
      continue;
    }
    if (arg.starts_with("-") && arg.size() > 1) {
      const std::size_t equals = arg.find('=');
      if (arg.starts_with("--") && equals != std::string::npos) {
        const std::string value = arg.substr(equals + 1);
        if (!take_option(std::string_view(arg).substr(0, equals), &value, out, error)) return false;
      } else if (!takes_next_argument(arg)) {
        if (!take_option(arg, nullptr, out, error)) return false;
      } else if (!take_option(arg, i + 1 < args.size() ? &args[++i] : nullptr, out, error)) {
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

std::string usage_text() {
  std::string text = "usage: msxdump-sim MOUNTPOINT [options]\n";
  for (const Row& row : kRows) text += usage_lines(row);
  return text;
}

}  // namespace msxsim
