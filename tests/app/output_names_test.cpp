// Output names refused before the dump: Windows' device names, and folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/output_names.h"

namespace {

TEST(OutputNames, WindowsDeviceNamesInAnyCaseFolderAndExtension) {
  struct Case {
    const char* path;
    const char* device;  // "" when the name is a file's
  };
  const Case cases[] = {
      {"NUL", "NUL"},           {"nul", "NUL"},          {"aux.rom", "AUX"},
      {"dumps\\Con.rom", "CON"}, {"a/prn.x.y", "PRN"},    {"COM1", "COM1"},
      {"lpt9.rom", "LPT9"},      {"nul .rom", "NUL"},     {"C:nul", "NUL"},
      {"conout$", "CONOUT$"},    {"COM0", ""},            {"com10.rom", ""},
      {"LPT", ""},               {"nullable.rom", ""},    {"console.rom", ""},
      {"aux\\game.rom", ""},     {"my con.rom", ""},      {"msx_dump.rom", ""},
      {".nul", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(windows_device_name(c.path), c.device) << c.path;
}

TEST(OutputNames, FolderNamesAndDevicesAreRefusedWithTheOption) {
  EXPECT_EQ(output_name_problem("-o", ""), "");
  EXPECT_EQ(output_name_problem("-o", "game.rom"), "");
  EXPECT_EQ(output_name_problem("-o", "x\\"), "option -o \"x\\\" names a folder; give a file name");
  EXPECT_EQ(output_name_problem("--report", "out/"), "option --report \"out/\" names a folder; give a file name");
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "msxdump-output-names-test";
  std::filesystem::create_directories(folder);
  EXPECT_NE(output_name_problem("-o", folder.string()).find("names a folder"), std::string::npos);
  std::filesystem::remove(folder);
  const std::string device = output_name_problem("-o", "nul.rom");
  if (device_names_reserved()) {
    EXPECT_EQ(device, "option -o \"nul.rom\" names the device NUL of Windows, not a file");
  } else {
    EXPECT_EQ(device, "") << "an ordinary file name on this system";
  }
}

}  // namespace
