// The save step of the dump run: where the image goes, and the lines that say so.
#include "app/save_image.h"

#include "app/console_io.h"
#include "app/dump_commands.h"
#include "app/image_names.h"
#include "app/interrupt.h"
#include "app/system_reason.h"
#include "device/whole_file.h"
#include "platform/api.h"

namespace {

constexpr char kImageFile[] = "msx_dump.rom";
// Numbered names tried beside the image's name before the Documents folder.
constexpr int kNumberedNames = 99;

// Whether the file may be there. Only a name that the system reports missing counts as
// absent: a file that cannot be looked at is taken for present, so that it is kept.
bool may_exist(const char* path) {
  return user_file_attributes(path) != INVALID_FILE_ATTRIBUTES ||
         GetLastError() != ERROR_FILE_NOT_FOUND;
}

bool taken(DWORD error) { return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS; }

// A move over a file is refused with "access denied" both for a read-only file and for
// one that another program holds open without delete sharing; the user needs to know which.
std::string reason_for(DWORD error, const std::string& path) {
  if (error != ERROR_ACCESS_DENIED) return plain_reason(error);
  const DWORD attributes = user_file_attributes(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return plain_reason(error);
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return "the file is read-only";
  HANDLE probe = create_user_file(path.c_str(), GENERIC_READ, 0, OPEN_EXISTING, 0);
  if (probe != INVALID_HANDLE_VALUE) {
    CloseHandle(probe);
    return plain_reason(error);
  }
  return plain_reason(GetLastError() == ERROR_SHARING_VIOLATION ? ERROR_SHARING_VIOLATION : error);
}

// Moves the staged image to the first free name of `name`'s numbered forms; never over a
// file. Empty when none could take it.
std::string settle_at_free_name(StagedFile& staged, const std::string& name) {
  for (int number = 1; number <= kNumberedNames; ++number) {
    const std::string candidate = numbered_name(name, number);
    const DWORD error = settle_staged_file(staged, candidate.c_str(), false);
    if (error == ERROR_SUCCESS) return candidate;
    if (!taken(error)) break;
  }
  return {};
}

// Writes the image anew into the Documents folder, under `name`'s last part or a
// numbered form of it. Empty when that fails too.
std::string keep_in_documents(const std::string& name) {
  char folder[sizeof(StagedFile::path)] = {};
  if (documents_folder(folder, sizeof folder) == 0) return {};
  const std::string text = folder;
  const char* separator = text.find('\\') != std::string::npos ? "\\" : "/";
  const std::string path = text + separator + file_part(name);
  StagedFile staged;
  if (stage_whole_file(path.c_str(), g_dump_image, kImageSize, staged) != ERROR_SUCCESS) return {};
  if (settle_staged_file(staged, path.c_str(), false) == ERROR_SUCCESS) return path;
  std::string kept = settle_at_free_name(staged, path);
  discard_staged_file(staged);
  return kept;
}

std::string full_path(const std::string& path) {
  char full[4096] = {};
  const DWORD length = full_user_path(path.c_str(), full, sizeof full);
  return length > 0 && length < sizeof full ? std::string(full, length) : path;
}

}  // namespace

SavedImage save_image(int failed_banks, int unread_banks, const std::string& output) {
  if (unread_banks >= static_cast<int>(kBankCount)) {
    say("Nothing was read from the cartridge, so no image was saved.\n");
    return {};
  }
  const std::string image = output.empty() ? kImageFile : output;
  const std::string incomplete = incomplete_name(image);
  // An incomplete image may take the image's name only when nothing is there; the
  // no-replace move holds that even against a file that appears meanwhile.
  const bool complete = failed_banks == 0;
  std::string name = complete || !may_exist(image.c_str()) ? image : incomplete;

  const InterruptGuard guard(name);
  StagedFile staged;
  DWORD error = stage_whole_file(name.c_str(), g_dump_image, kImageSize, staged);
  const bool written = error == ERROR_SUCCESS;
  if (written) {
    error = settle_staged_file(staged, name.c_str(), complete || name == incomplete);
    if (taken(error) && name == image) {
      name = incomplete;
      error = settle_staged_file(staged, name.c_str(), true);
    }
  }
  if (error == ERROR_SUCCESS) {
    say("Save file \"%s\" success.\n", name.c_str());
    return {true, name};
  }
  say("Save file \"%s\" error.\n", name.c_str());

  // A temporary that cannot be made or written says nothing of the file at the name.
  const bool folder_refused = error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT;
  const std::string reason = written ? reason_for(error, name)
                             : folder_refused ? "the folder cannot be written (" + plain_reason(error) + ")"
                                              : plain_reason(error);
  // Kept names come from the incomplete name for an incomplete image, wherever it was
  // headed, so that only a complete image ever bears a name without "incomplete".
  const std::string keep_as = complete ? name : incomplete;
  std::string kept = staged.staged() ? settle_at_free_name(staged, keep_as) : std::string();
  discard_staged_file(staged);
  if (kept.empty()) kept = keep_in_documents(keep_as);
  if (kept.empty()) {
    say("Reason: %s. The image could not be kept anywhere else either.\n", reason.c_str());
  } else {
    say("Reason: %s. The image is kept as \"%s\".\n", reason.c_str(), full_path(kept).c_str());
  }
  return {false, kept.empty() ? std::string() : full_path(kept)};
}
