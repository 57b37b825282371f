// Sends every service command once to the device found by discovery and prints each
// result on its own line, so that a test can compare what the device received and
// answered with what the library reports.
#include <cstdio>
#include <vector>

#include "device/drive.h"
#include "device/service_commands.h"

int main() {
  if (!find_dump_device(0, nullptr)) {
    std::printf("no device\n");
    return 1;
  }
  std::printf("boot-mode 0x81 -> %u\n", static_cast<unsigned>(send_boot_mode(0x81)));
  std::printf("boot-mode 0x01 -> %u\n", static_cast<unsigned>(send_boot_mode(0x01)));
  std::printf("service-0a -> %u\n", static_cast<unsigned>(send_service_0a()));
  std::printf("service-e0 0x00010000 -> %u\n", static_cast<unsigned>(send_service_e0(0x10000)));
  std::printf("query-word 0x0000ff00 -> 0x%04x\n", static_cast<unsigned>(query_answer_word(0xFF00)));

  std::vector<std::uint8_t> data(600);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 13);
  std::printf("write-data 600 -> %u\n",
              static_cast<unsigned>(send_write_data(0x1000, data.data(), static_cast<std::uint32_t>(data.size()))));

  // A short answer, read through the 2 KiB window, then a long one of no whole number of
  // sectors into ordinary memory, which media read past the cache refuse to fill directly.
  std::uint8_t block[64] = {};
  const int got = query_answer_block(block, sizeof block);
  std::printf("query-block 64 -> %d ", got);
  for (std::uint8_t b : block) std::printf("%02x", b);
  std::printf("\n");
  std::vector<std::uint8_t> large(1500);
  const int got_large = query_answer_block(large.data(), static_cast<std::uint32_t>(large.size()));
  std::printf("query-block 1500 -> %d ", got_large);
  for (std::uint8_t b : large) std::printf("%02x", b);
  std::printf("\n");
  std::printf("service-ff -> %u\n", static_cast<unsigned>(send_service_ff()));
  return 0;
}
