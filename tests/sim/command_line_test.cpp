// msxdump-sim's command line: accepted forms and the arguments it must refuse.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "model/command_line.h"

namespace msxsim {
namespace {

bool parse(std::vector<std::string> args, CommandLine& out, std::string& error) {
  return parse_command_line(args, out, error);
}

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
  EXPECT_EQ(line.mount_options, (std::vector<std::string>{"ro", "debug"}));
  EXPECT_EQ(device.firmware_id,
            (std::array<std::uint8_t, 16>{'F', 'W', ' ', '9', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(device.write_through && device.refuse_commands && device.read_only && device.short_driver);
  EXPECT_EQ(device.disappear_after, 3u);
  EXPECT_EQ(line.unmount_after, 7u);
  EXPECT_EQ(device.read_rate, 0x100000u);
  EXPECT_EQ(device.command_latency_us, 125u);
  EXPECT_EQ(device.word_answer, 0x1234);
  EXPECT_EQ(device.block_answer, (std::vector<std::uint8_t>{0x00, 0xFF, 0x10}));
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
    EXPECT_FALSE(error.empty()) << ::testing::PrintToString(row);
  }
}

TEST(SimCommandLine, RomMustBeExactlyTwoMebibytes) {
  const std::string path = ::testing::TempDir() + "msxdump_sim_cartridge.rom";
  for (const std::size_t size : {kCartridgeSize - 1, kCartridgeSize, kCartridgeSize + 1}) {
    std::vector<std::uint8_t> image(size);
    for (std::size_t i = 0; i < size; ++i) image[i] = static_cast<std::uint8_t>(i >> 16);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(image.data(), 1, size, file), size);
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
