// msxdump-sim's command line: accepted forms and the arguments it must refuse.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "model/command_line.h"

namespace msxsim {
namespace {

// Takes the list by value so that the tests can write the arguments as a braced list.
bool parse(std::vector<std::string> args, CommandLine& out, std::string& error) {
  return parse_command_line(args, out, error);
}

// Mixes the forms that must be equal: a value as the next argument or after an equals sign,
// decimal or hex numbers, -o with its value apart or attached, and the mount point between options
// rather than at the end.
TEST(SimCommandLine, ReadsEveryOption) {
  CommandLine line;
  std::string error;
  ASSERT_TRUE(parse({"--firmware", "FW 9", "/mnt/x", "--write-through", "--disappear-after=3",
                     "--unmount-after", "7", "--refuse-commands", "--read-only", "--short-driver", "--read-rate", "0x100000",
                     "--command-latency-us", "125", "--word-answer", "4660", "--block-answer",
                     "00Ff10", "--log", "/tmp/sim.log", "-o", "ro", "-odebug"},
                    line, error))
      << error;
  const DeviceOptions& device = line.device;
  EXPECT_EQ(line.mount_point, "/mnt/x");
  EXPECT_EQ(line.log_path, "/tmp/sim.log");
  // Repeated -o options add up, in the order given.
  EXPECT_EQ(line.mount_options, (std::vector<std::string>{"ro", "debug"}));
  // A shorter text is filled up with zero bytes: four characters and twelve zeros here.
  EXPECT_EQ(device.firmware_id,
            (std::array<std::uint8_t, 16>{'F', 'W', ' ', '9', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(device.write_through && device.refuse_commands && device.read_only && device.short_driver);
  EXPECT_EQ(device.disappear_after, 3u);
  EXPECT_EQ(line.unmount_after, 7u);
  EXPECT_EQ(device.read_rate, 0x100000u);
  EXPECT_EQ(device.command_latency_us, 125u);
  // The argument was decimal: 4660 is 0x1234.
  EXPECT_EQ(device.word_answer, 0x1234);
  // Two digits make a byte and their case doesn't matter, so 00Ff10 gives three bytes.
  EXPECT_EQ(device.block_answer, (std::vector<std::uint8_t>{0x00, 0xFF, 0x10}));
  // Without --rom the image stays empty.
  EXPECT_TRUE(device.cartridge.empty());
}

TEST(SimCommandLine, ReadsTheContactFaults) {
  CommandLine line;
  std::string error;
  ASSERT_TRUE(parse({"/m", "--flaky-contact", "15", "--seed=0x2a", "--stuck-line", "D3=0", "--stuck-line",
                     "7=1", "--stuck-line", "d0=1", "--stuck-line", "D0=0", "--unstable-bank", "31",
                     "--unstable-bank", "0", "--misselect", "3", "--reset-after=70", "--bank-lag", "2",
                     "--act-after-ms=100", "--drop-busy-ms", "15"},
                    line, error))
      << error;
  EXPECT_EQ(line.device.flip_percent, 15u);
  EXPECT_EQ(line.device.seed, 42u);
  // A line named twice keeps the last level.
  EXPECT_EQ(line.device.stuck_at_0, 0x09);
  EXPECT_EQ(line.device.stuck_at_1, 0x80);
  // Repeated banks are gathered as bits instead of replacing each other: bit 31 and bit 0 give
  // 0x80000001.
  EXPECT_EQ(line.device.unstable_banks, 0x80000001u);
  EXPECT_EQ(line.device.misselect_percent, 3u);
  EXPECT_EQ(line.device.reset_after, 70u);
  EXPECT_EQ(line.device.bank_lag, 2u);
  EXPECT_EQ(line.device.act_after_ms, 100u);
  EXPECT_EQ(line.device.drop_busy_ms, 15u);
}

TEST(SimCommandLine, SectorAlignmentIsOffUnlessAsked) {
  struct Case {
    std::vector<std::string> args;
    SectorAlignment alignment;
  };
  // In the third row the mount point follows the bare switch. It must not be taken as the switch's
  // value, which can be given after an equals sign alone.
  const Case cases[] = {
      {{"/m"}, SectorAlignment::any},
      {{"/m", "--sector-aligned"}, SectorAlignment::direct},
      {{"--sector-aligned", "/m"}, SectorAlignment::direct},
      {{"/m", "--sector-aligned=direct"}, SectorAlignment::direct},
      {{"/m", "--sector-aligned=always"}, SectorAlignment::always},
  };
  for (const Case& c : cases) {
    CommandLine line;
    std::string error;
    ASSERT_TRUE(parse(c.args, line, error)) << error;
    EXPECT_EQ(line.alignment, c.alignment) << c.args.back();
    EXPECT_EQ(line.mount_point, "/m");
  }
}

TEST(SimCommandLine, RefusesBadArguments) {
  // The empty row lacks a mount point and the second has two. Most of the others have a good mount
  // point and one bad option, so that option is what gets them refused.
  const std::vector<std::vector<std::string>> rows = {
      {},
      {"/a", "/b"},
      {"/m", "--firmware", "SEVENTEEN BYTES!!"},
      {"/m", "--block-answer", "abc"},
      {"/m", "--block-answer", "zz"},
      {"/m", "--word-answer", "65536"},
      {"/m", "--disappear-after", "-1"},
      {"/m", "--unmount-after", "0"},
      {"/m", "--read-rate", "fast"},
      {"/m", "--log"},
      {"/m", "--write-through=yes"},
      {"/m", "--sector-aligned=sometimes"},
      {"/m", "--no-such-option", "1"},
      {"/m", "--rom", "/nonexistent/cartridge.rom"},
      {"/m", "--flaky-contact", "101"},
      {"/m", "--stuck-line", "D8=0"},
      {"/m", "--stuck-line", "D3=2"},
      {"/m", "--stuck-line", "D3"},
      {"/m", "--unstable-bank", "32"},
      {"/m", "--seed", "x"},
      {"/m", "--misselect", "101"},
      {"/m", "--reset-after", "soon"},
      {"/m", "--bank-lag", "32"},
      {"/m", "--act-after-ms", "10001"},
      {"/m", "--drop-busy-ms", "-1"},
  };
  for (const auto& row : rows) {
    CommandLine line;
    std::string error;
    EXPECT_FALSE(parse(row, line, error)) << ::testing::PrintToString(row);
    // Asks for some message without fixing its words; the exact wording is checked in the next
    // test.
    EXPECT_FALSE(error.empty()) << ::testing::PrintToString(row);
  }
}

// Each kind of value at its bounds: what is accepted lands in its field and nowhere else
// (the whole command line is compared), and a refusal names the option and what it needs.
TEST(SimCommandLine, EachKindOfValueAtItsBoundsAndEachRefusalInItsWords) {
  struct Case {
    std::vector<std::string> args;  // after the mount point
    void (*expect)(CommandLine& line);  // on the defaults; nullptr: refused
    // Has a default so that accepted rows can leave it out.
    std::string error = {};
  };
  // Two hex digits for a byte, so this fills the answer area exactly. Adding one more pair in the
  // refused row puts it a single byte over.
  const std::string most_answer(2 * kAnswerAreaSize, 'f');
  // Accepted rows sit on a bound and many of the refused ones just past it: 0x65 is 101, one over
  // the highest percentage, and 18446744073709551616 is 2 to the 64th. Signs are refused even
  // where the value would fit, as in +1 and -0. An equals sign splits a long option but not -h=1,
  // which the message quotes whole.
  const Case cases[] = {
      {{"--word-answer", "65535"}, [](CommandLine& l) { l.device.word_answer = 0xFFFF; }},
      {{"--word-answer=0XfFfF"}, [](CommandLine& l) { l.device.word_answer = 0xFFFF; }},
      {{"--word-answer", "0x10000"}, nullptr, "--word-answer needs 0 to 65535"},
      {{"--word-answer="}, nullptr, "--word-answer needs 0 to 65535"},
      {{"--word-answer", "+1"}, nullptr, "--word-answer needs 0 to 65535"},
      {{"--disappear-after", "0"}, [](CommandLine& l) { l.device.disappear_after = 0; }},
      {{"--drop-out-after", "4294967295"}, [](CommandLine& l) { l.device.drop_out_after = 4294967295u; }},
      {{"--reset-after", "4294967296"}, nullptr, "--reset-after needs a count of DUMP.ROM reads"},
      {{"--unmount-after", "1"}, [](CommandLine& l) { l.unmount_after = 1; }},
      {{"--unmount-after=0"}, nullptr, "--unmount-after needs a count of DUMP.ROM reads, 1 or more"},
      {{"--read-rate", "4294967295"}, [](CommandLine& l) { l.device.read_rate = 4294967295u; }},
      {{"--read-rate", "4294967296"}, nullptr, "--read-rate needs bytes per second (0 = unpaced)"},
      {{"--seed", "18446744073709551615"}, [](CommandLine& l) { l.device.seed = ~std::uint64_t{0}; }},
      {{"--seed", "18446744073709551616"}, nullptr, "--seed needs a number"},
      {{"--command-latency-us", "10000000"}, [](CommandLine& l) { l.device.command_latency_us = 10'000'000; }},
      {{"--command-latency-us", "10000001"}, nullptr, "--command-latency-us needs 0 to 10000000 microseconds"},
      {{"--act-after-ms", "10000"}, [](CommandLine& l) { l.device.act_after_ms = 10'000; }},
      {{"--drop-busy-ms=10001"}, nullptr, "--drop-busy-ms needs 0 to 10000 milliseconds"},
      {{"--bank-lag", "31"}, [](CommandLine& l) { l.device.bank_lag = 31; }},
      {{"--misselect", "100"}, [](CommandLine& l) { l.device.misselect_percent = 100; }},
      {{"--flaky-contact", "0x65"}, nullptr, "--flaky-contact needs a percentage, 0 to 100"},
      {{"--unstable-bank", "0x1f"}, [](CommandLine& l) { l.device.unstable_banks = 0x80000000u; }},
      {{"--unstable-bank", "-0"}, nullptr, "--unstable-bank needs a bank, 0 to 31"},
      {{"--firmware", "SIXTEEN BYTES..."},
       [](CommandLine& l) { std::memcpy(l.device.firmware_id.data(), "SIXTEEN BYTES...", 16); }},
      {{"--firmware="}, [](CommandLine& l) { l.device.firmware_id.fill(0); }},
      {{"--firmware", "SEVENTEEN BYTES.."}, nullptr, "--firmware takes at most 16 bytes"},
      {{"--block-answer", most_answer},
       [](CommandLine& l) { l.device.block_answer.emplace(kAnswerAreaSize, std::uint8_t{0xFF}); }},
      {{"--block-answer", most_answer + "ff"}, nullptr,
       "--block-answer needs an even number of hex digits, 1 to 32768 bytes"},
      {{"--stuck-line=d7=1"}, [](CommandLine& l) { l.device.stuck_at_1 = 0x80; }},
      {{"--stuck-line", "D3=0 "}, nullptr, "--stuck-line takes a data line and its level, such as D3=0"},
      {{"--label", "MSXDEV"}, [](CommandLine& l) { l.label = "MSXDEV"; }},
      {{"--label="}, nullptr, "--label needs a value"},
      {{"-o", ""}, nullptr, "-o needs a value"},
      {{"-h"}, [](CommandLine& l) { l.help = true; }},
      {{"--read-only=1"}, nullptr, "a switch takes no value: 1"},
      {{"--help="}, nullptr, "a switch takes no value: "},
      {{"--sector-aligned="}, nullptr, "--sector-aligned takes no value, =direct or =always"},
      {{"--log"}, nullptr, "--log needs a value, or is unknown"},
      {{"--no-such-option"}, nullptr, "--no-such-option needs a value, or is unknown"},
      {{"--no-such-option", "1"}, nullptr, "unknown option --no-such-option"},
      {{"--no-such-option=1"}, nullptr, "unknown option --no-such-option"},
      {{"-h=1"}, nullptr, "-h=1 needs a value, or is unknown"},
  };
  for (const Case& c : cases) {
    // The mount point is supplied here, so a refusal can't come from its absence.
    std::vector<std::string> args = {"/m"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // Cut to 40 characters because the block answers are tens of thousands of digits long.
    const std::string shown = c.args[0].substr(0, 40) + (c.args.size() > 1 ? " " + c.args[1].substr(0, 40) : "");
    CommandLine line;
    std::string error;
    const bool accepted = parse(args, line, error);
    if (c.expect == nullptr) {
      EXPECT_FALSE(accepted) << shown;
      // The whole message is compared, unlike in the test before.
      EXPECT_EQ(error, c.error) << shown;
      continue;
    }
    // Starts from the same defaults the parser starts from, then applies the row's one change. An
    // option that also touched another field would make the two differ.
    CommandLine expected;
    expected.mount_point = "/m";
    c.expect(expected);
    EXPECT_TRUE(accepted) << shown << ": " << error;
    EXPECT_TRUE(line == expected) << shown;
  }
}

TEST(SimCommandLine, RomMustBeExactlyTwoMebibytes) {
  const std::string path = ::testing::TempDir() + "msxdump_sim_cartridge.rom";
  // One byte short, exact, and one byte over.
  for (const std::size_t size : {kCartridgeSize - 1, kCartridgeSize, kCartridgeSize + 1}) {
    std::vector<std::uint8_t> image(size);
    // Fills each 64 KiB with its own number, 0 to 31, so banks loaded in the wrong order would be
    // noticed. The extra byte of the longest file gets 32.
    for (std::size_t i = 0; i < size; ++i) image[i] = static_cast<std::uint8_t>(i >> 16);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(image.data(), 1, size, file), size);
    // Must be closed before the parse: until then the last bytes may still be in the stream's
    // buffer and the file would look short.
    std::fclose(file);
    CommandLine line;
    std::string error;
    const bool accepted = parse({"/m", "--rom", path}, line, error);
    EXPECT_EQ(accepted, size == kCartridgeSize) << size << ": " << error;
    if (accepted) {
      image.resize(kCartridgeSize);
      EXPECT_EQ(line.device.cartridge, image);
    }
  }
  std::remove(path.c_str());
}

}  // namespace
}  // namespace msxsim
