// The plain whole-file write of a command.
#include "device/whole_file.h"
#include "device_fixture.h"

namespace {

using msxdump::test::counting_bytes;
using msxdump::test::DeviceFolder;

// Saves 100 bytes over a 5000-byte file and reads it back, so leftovers of the longer old content
// would make the comparison fail.
TEST_F(DeviceFolder, SaveWholeFileReplacesContent) {
  write_file("data.bin", std::vector<std::uint8_t>(5000, 0x11));
  const auto data = counting_bytes(100);
  EXPECT_EQ(save_whole_file((folder_ / "data.bin").string().c_str(), data.data(), 100), 100u);
  EXPECT_EQ(read_file("data.bin"), data);
}

}  // namespace
