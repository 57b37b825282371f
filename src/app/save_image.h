// Putting the image in place, and never losing it.
//
// - A good image is never replaced by an incomplete one: an incomplete image goes to the
//   incomplete name (path_names.h) when the image's name may be taken, and a file that
//   appears there while the image is being written is never replaced either.
// - The new image is never discarded: when it cannot be put at its name, it is kept
//   under a free numbered name beside it, or in the user's Documents folder when that
//   folder cannot take it; a line says why and where.
// - An earlier file at the image's name is never lost: unless it holds the same image,
//   it is moved to the first free numbered name beside it before the new image takes
//   the name, and a line says where. Only a regular file is moved so; anything else
//   found there (a folder, a link, a device) is left alone, and the image kept beside it.
// - A run that read nothing writes nothing.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/api.h"

struct SavedImage {
  bool saved = false;  // the image is at the name the save line gives
  std::string path;    // where it is: that name, or where it was kept instead; empty: nowhere
  std::string earlier; // where the file that was at the name went; empty: nowhere else
};

// What the save is to do, decided from the dump's counts and one look at the image's
// name, before any file is touched.
struct SavePlan {
  bool write = false;      // false: nothing trustworthy was read, and nothing is written
  bool complete = false;   // no bank failed
  std::string name;        // the name the image goes to first
  std::string incomplete;  // the incomplete form of the image's name
  // An earlier file at `name` is set aside for the image (a complete image, or one bound
  // for the incomplete name); otherwise a file found there sends it on to `incomplete`.
  bool set_earlier_aside = false;
  // The name whose numbered forms keep an image that cannot reach its name: only a
  // complete image ever bears a name without "incomplete".
  std::string keep_as;
};

// banks: the image's bank count. image_may_exist: whether something may be at the
// image's name (output, or msx_dump.rom); asked only of an incomplete image.
SavePlan plan_save(int failed_banks, int unread_banks, std::uint32_t banks, const std::string& output,
                   bool image_may_exist);

// Saves `image` (a whole number of banks) under `output` (empty: msx_dump.rom), printing the save line and,
// when the image did not reach its name, the reason and where it went. unread_banks
// counts the banks of which nothing trustworthy was read (failed_banks also counts
// banks read but not vouched for, such as --verify's unstable ones). The plan is
// plan_save's. `image`: the dump's image, or, after an interrupt during the reads, a
// copy of the banks settled so far; `interrupted`: such a save, which always takes the
// incomplete name, as if a file were at the image's name.
SavedImage save_image(int failed_banks, int unread_banks, const std::string& output,
                      std::span<const std::uint8_t> image, bool interrupted = false);

// The system's reason for a failed save, in plain words for the line below the save line:
// a short phrase without a capital or a full stop, such as "the disk is full". Our own
// table rather than the system's message: the same words on every build and in every
// language setting, and testable. Codes outside the table are given by number.
std::string plain_reason(DWORD error);
