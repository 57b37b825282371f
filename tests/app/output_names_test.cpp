// Output names refused before the dump: Windows' device names.
#include <gtest/gtest.h>

#include <string>

#include "app/command_line.h"

namespace {

// The last part of the path decides, cut at its first dot: "dumps\Con.rom" gives Con, reported as
// CON, and "a/prn.x.y" gives PRN.
TEST(OutputNames, WindowsDeviceNamesInAnyCaseFolderAndExtension) {
  struct Case {
    const char* path;
    const char* device;  // "" when the name is a file's
  };
  // The bytes C2 B9 and C2 B3 are superscript one and three in UTF-8, which count as port digits;
  // C2 B4 is an accent and does not. "com10" has a digit too many, and in "aux\game.rom" the
  // device name is merely a folder.
  const Case cases[] = {
      {"NUL", "NUL"},           {"nul", "NUL"},          {"aux.rom", "AUX"},
      {"dumps\\Con.rom", "CON"}, {"a/prn.x.y", "PRN"},    {"COM1", "COM1"},
      {"lpt9.rom", "LPT9"},      {"nul .rom", "NUL"},     {"C:nul", "NUL"},
      {"conout$", "CONOUT$"},    {"COM0", "COM0"},         {"com\xC2\xB9.rom", "COM\xC2\xB9"},
      {"LPT\xC2\xB3", "LPT\xC2\xB3"}, {"COM\xC2\xB4", ""},            {"com10.rom", ""},
      {"LPT", ""},               {"nullable.rom", ""},    {"console.rom", ""},
      {"aux\\game.rom", ""},     {"my con.rom", ""},      {"msx_dump.rom", ""},
      {".nul", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(windows_device_name(c.path), c.device) << c.path;
}

TEST(OutputNames, DeviceNamesAreRefusedWhereTheSystemReservesThem) {
  // The image path comes first and the report path second; an empty result means no objection.
  const std::string problem = check_output_names("nul.rom", "");
  if (device_names_reserved()) {
    EXPECT_EQ(problem, "the image cannot be saved as \"nul.rom\": \"nul.rom\" names the device NUL of Windows, not a file");
    EXPECT_EQ(check_output_names("", "dumps\\Aux.json"),
              "the report cannot be written to \"dumps\\Aux.json\": \"Aux.json\" names the device AUX of Windows, "
              "not a file");
  } else {
    EXPECT_EQ(problem, "") << "an ordinary file name on this system";
  }
}

}  // namespace
