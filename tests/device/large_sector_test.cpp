// Device reads on a medium with 4096-byte sectors read past the cache, as a 4Kn medium
// behaves on Windows: any read whose memory, position or length is not in whole 4096-byte
// units is refused with ERROR_INVALID_PARAMETER. This file's read_uncached takes the
// place of the transport's at link time, so the same rule holds on every build.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "device/transport.h"
#include "device/uncached_read.h"
#include "device_fixture.h"

namespace {

constexpr std::uint32_t kMediumSector = 4096;

struct ReadLog {
  int refused = 0;
  int accepted = 0;
};
ReadLog g_reads;

}  // namespace

BOOL read_uncached(HANDLE file, void* dest, DWORD length, DWORD* got) {
  LONG high = 0;
  const DWORD position = SetFilePointer(file, 0, &high, FILE_CURRENT);
  if (reinterpret_cast<std::uintptr_t>(dest) % kMediumSector != 0 || position % kMediumSector != 0 ||
      length % kMediumSector != 0) {
    ++g_reads.refused;
    *got = 0;
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ++g_reads.accepted;
  return ReadFile(file, dest, length, got, nullptr);
}

namespace {

using msxdump::test::counting_bytes;
using msxdump::test::DeviceFolder;

struct alignas(4096) AlignedPages {
  std::uint8_t bytes[0x14000];
};

TEST_F(DeviceFolder, LargeSectorMediumServesEveryRead) {
  const auto content = counting_bytes(0x12000);
  write_file("T-DRIVER.DMP", content);
  struct Case {
    const char* name;
    std::uint32_t offset, length;
    std::size_t misalign;  // bytes past a page boundary where the destination starts
    bool first_refused;    // the first try is in 512-byte units, which the medium turns down
  };
  const Case cases[] = {
      {"the identification (window)", 0x8000, 16, 0, true},
      {"a window across a 4 KiB boundary", 0x8FF8, 16, 3, true},
      {"a window near the start", 5, 1000, 1, true},
      {"whole small sectors, aligned memory", 0x200, 0x400, 0, true},
      {"a length of no whole number of sectors", 0, 1500, 0, true},
      {"whole medium sectors into unaligned memory", 0x1000, 0x2000, 8, false},
      {"an offset inside a sector", 100, 5000, 0, true},
      {"running past the end", 0x11800, 0x1000, 0, true},
      {"whole medium sectors, aligned: no refusal", 0x1000, 0x10000, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto pages = std::make_unique<AlignedPages>();
    std::memset(pages->bytes, 0xEE, sizeof pages->bytes);
    std::uint8_t* dest = pages->bytes + c.misalign;
    const std::uint32_t want = std::min<std::uint32_t>(c.length, content.size() - c.offset);
    g_reads = {};
    ASSERT_EQ(read_driver_file(c.offset, dest, c.length), want);
    EXPECT_TRUE(std::equal(dest, dest + want, content.begin() + c.offset));
    EXPECT_TRUE(std::all_of(dest + want, pages->bytes + sizeof pages->bytes, [](auto b) { return b == 0xEE; }))
        << "wrote past the bytes asked for";
    EXPECT_EQ(g_reads.refused, c.first_refused ? 1 : 0);
    EXPECT_EQ(g_reads.accepted, 1) << "one read reached the medium";
  }
}

// What the user saw on Windows: with 2048-byte identification reads refused, no device.
TEST_F(DeviceFolder, LargeSectorDeviceIsFound) {
  std::vector<std::uint8_t> driver(0x10000, 0);
  std::memcpy(driver.data() + 0x8000, "4KN DEVICE 1.00", 16);
  write_file("T-DRIVER.DMP", driver);
  g_reads = {};
  ASSERT_EQ(find_dump_device('M', nullptr), 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(g_firmware_id), "4KN DEVICE 1.00");
  EXPECT_EQ(g_reads.accepted, 1);
}

}  // namespace
