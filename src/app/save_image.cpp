// The save step of the dump run: where the image goes, and the line that says so.
#include "app/save_image.h"

#include "app/console_io.h"
#include "app/dump_commands.h"
#include "device/whole_file.h"
#include "platform/api.h"

namespace {

constexpr char kImageFile[] = "msx_dump.rom";
constexpr char kIncompleteFile[] = "msx_dump.incomplete.rom";

// Whether the file may be there. Only a name that the system reports missing counts as
// absent: a file that cannot be looked at is taken for present, so that it is kept.
bool may_exist(const char* path) {
  return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES ||
         GetLastError() != ERROR_FILE_NOT_FOUND;
}

}  // namespace

bool save_image(int failed_banks) {
  const char* target = failed_banks > 0 && may_exist(kImageFile) ? kIncompleteFile : kImageFile;
  const bool saved = replace_whole_file(target, g_dump_image, kImageSize) == kImageSize;
  say("Save file \"%s\" %s.\n", target, saved ? "success" : "error");
  return saved;
}
