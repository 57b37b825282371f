// Putting the image in place. A good image is never replaced by an incomplete one: an
// incomplete image goes to msx_dump.incomplete.rom when msx_dump.rom may be there.
#pragma once

#include <string>

struct SavedImage {
  bool saved = false;  // every byte reached the file
  std::string path;    // the file it went to, or was meant to
};

// Saves g_dump_image, printing the save line.
SavedImage save_image(int failed_banks);
