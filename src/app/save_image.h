// Putting the image in place. A good image is never replaced by an incomplete one: an
// incomplete image goes to msx_dump.incomplete.rom when msx_dump.rom may be there.
#pragma once

// Saves g_dump_image, printing the save line; returns whether every byte was saved.
bool save_image(int failed_banks);
