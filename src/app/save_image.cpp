// The save step of the dump run: where the image goes, under which names, the lines that
// say so, what an interrupt during it does, and the plain words for why a save failed.
#include "app/save_image.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <vector>

#include "app/path_names.h"
#include "app/console_io.h"
#include "app/exit_status.h"
#include "device/dump_commands.h"
#include "host/output_rule.h"
#include "host/staged_file.h"
#include "platform/api.h"

namespace {

// Interrupts during the save: Ctrl+C, a closed console window, or on Linux and macOS
// SIGINT, SIGHUP and SIGTERM. The console control handler runs on a thread of its own
// (on every build), beside the save, which the staged file's state keeps apart from it.
//
// The name of the guard that holds the handler. The console control handler is called
// with no argument of ours, so what it reports must be found through the process: this
// points at the guard's own copy while the handler is added, and at nothing otherwise.
std::atomic<const std::string*> g_guarded_name{nullptr};

BOOL WINAPI on_interrupt(DWORD /*control_type*/) {
  if (!abandon_staged_file()) return FALSE;
  // Read only now: the save that staged the file never leaves the guard's scope once
  // the file is abandoned (it waits for the end), so the name outlives this line.
  const std::string* name = g_guarded_name.load();
  if (name != nullptr) say("Interrupted: the image was not saved, and \"%s\" is as it was.\n", name->c_str());
  std::_Exit(kExitFailed);
}

// While it lives, an interrupt removes the staged image (host/staged_file.h), prints one
// line saying that `name` is as it was, and ends the run with exit status 2. An interrupt
// that finds nothing staged (the image already at its name) takes its default course.
class InterruptGuard {
 public:
  explicit InterruptGuard(const std::string& name);
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

 private:
  std::string shown_name_;  // as the interrupt's line shows it
};

InterruptGuard::InterruptGuard(const std::string& name) : shown_name_(shown_text(name)) {
  g_guarded_name.store(&shown_name_);
  SetConsoleCtrlHandler(on_interrupt, TRUE);
}

InterruptGuard::~InterruptGuard() {
  SetConsoleCtrlHandler(on_interrupt, FALSE);
  g_guarded_name.store(nullptr);
}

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

bool missing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// A move over a file is refused with "access denied" both for a read-only file and for
// one that another program holds open without delete sharing; the user needs to know which.
std::string reason_for(DWORD error, const std::string& path) {
  if (error != ERROR_ACCESS_DENIED) return plain_reason(error);
  const DWORD attributes = user_file_attributes(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return plain_reason(error);
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return "a symbolic link is at that name";
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return "a folder is at that name";
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return "a device, a pipe or a socket is at that name";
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

// An image is a few MiB at most, well within one write's count.
std::uint32_t image_length(std::span<const std::uint8_t> image) { return static_cast<std::uint32_t>(image.size()); }

// Whether the file at path holds exactly the image.
bool holds_the_image(const std::string& path, std::span<const std::uint8_t> image) {
  HANDLE file = create_user_file(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 OPEN_EXISTING, 0);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD high = 0;
  bool same = GetFileSize(file, &high) == image.size() && high == 0;
  std::vector<std::uint8_t> bank(kBankSize);
  for (std::size_t offset = 0; same && offset < image.size(); offset += kBankSize) {
    DWORD got = 0;
    same = ReadFile(file, bank.data(), kBankSize, &got, nullptr) && got == kBankSize &&
           std::equal(bank.begin(), bank.end(), image.begin() + static_cast<std::ptrdiff_t>(offset));
  }
  CloseHandle(file);
  return same;
}

// Puts the staged image at `name`. A file found there is first moved to the first free
// numbered name beside it (`earlier` collects where), never replaced; only a regular,
// writable file is moved so, and anything else there refuses the name. Each move
// replaces nothing, so a file that another run puts at either name meanwhile is kept
// too: the image then tries again.
DWORD settle_keeping_earlier(StagedFile& staged, const std::string& name, std::vector<std::string>& earlier) {
  constexpr int kRounds = 8;
  DWORD error = ERROR_ALREADY_EXISTS;
  for (int round = 0; round < kRounds; ++round) {
    error = settle_staged_file(staged, name.c_str(), false);
    if (!taken(error)) return error;
    const DWORD attributes = user_file_attributes(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      if (missing(GetLastError())) continue;  // gone meanwhile
      return ERROR_ACCESS_DENIED;
    }
    constexpr DWORD kNotMovable = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT |
                                  FILE_ATTRIBUTE_READONLY;
    if ((attributes & kNotMovable) != 0) return ERROR_ACCESS_DENIED;
    for (int number = 1; number <= kNumberedNames; ++number) {
      const std::string aside = numbered_name(name, number);
      bool moved = false;
      error = settle_staged_file_after_setting_aside(staged, name.c_str(), aside.c_str(), moved);
      if (moved) earlier.push_back(aside);
      if (error == ERROR_SUCCESS) return error;
      if (moved || missing(error)) break;  // the name changed hands meanwhile: look again
      if (!taken(error)) return error;     // the file cannot be moved (in use, say)
    }
  }
  return error;
}

// Writes the image anew into the Documents folder, under a short name of its own (or a
// numbered form of it), so that a long name that failed elsewhere cannot fail there
// too. Empty when that fails too.
std::string keep_in_documents(bool complete, std::span<const std::uint8_t> image) {
  // UTF-8 of a folder of MAX_PATH UTF-16 units takes up to three bytes a unit.
  char folder[3 * MAX_PATH] = {};
  if (documents_folder(folder, sizeof folder) == 0) return {};
  const std::string text = folder;
  const char* separator = text.find('\\') != std::string::npos ? "\\" : "/";
  const std::string path = text + separator + (complete ? kImageFile : incomplete_name(kImageFile));
  StagedFile staged;
  if (stage_whole_file(path.c_str(), image.data(), image_length(image), staged) != ERROR_SUCCESS) return {};
  if (settle_staged_file(staged, path.c_str(), false) == ERROR_SUCCESS) return path;
  std::string kept = settle_at_free_name(staged, path);
  discard_staged_file(staged);
  return kept;
}

std::string full_path(const std::string& path) { return full_path_name(path); }

}  // namespace

SavePlan plan_save(int failed_banks, int unread_banks, std::uint32_t banks, const std::string& output,
                   bool image_may_exist) {
  SavePlan plan;
  plan.write = unread_banks < static_cast<int>(banks);
  if (!plan.write) return plan;
  const std::string image = output.empty() ? kImageFile : output;
  plan.complete = failed_banks == 0;
  plan.incomplete = incomplete_name(image);
  // An incomplete image may take the image's name only when nothing is there; the
  // no-replace move holds that even against a file that appears meanwhile.
  plan.name = plan.complete || !image_may_exist ? image : plan.incomplete;
  plan.set_earlier_aside = plan.complete || plan.name == plan.incomplete;
  plan.keep_as = plan.complete ? plan.name : plan.incomplete;
  return plan;
}

SavedImage save_image(int failed_banks, int unread_banks, const std::string& output,
                      std::span<const std::uint8_t> image, bool interrupted) {
  const auto banks = static_cast<std::uint32_t>(image.size() / kBankSize);
  const auto image_may_exist = [&] { return may_exist(output.empty() ? kImageFile : output.c_str()); };
  const SavePlan plan =
      plan_save(failed_banks, unread_banks, banks, output,
                failed_banks > 0 && unread_banks < static_cast<int>(banks) && (interrupted || image_may_exist()));
  if (!plan.write) {
    say("Nothing was read from the cartridge, so no image was saved.\n");
    return {};
  }
  std::string name = plan.name;

  const InterruptGuard guard(name);
  StagedFile staged;
  std::vector<std::string> earlier;
  DWORD error = stage_whole_file(name.c_str(), image.data(), image_length(image), staged);
  const bool written = error == ERROR_SUCCESS;
  if (written) {
    if (plan.set_earlier_aside) {
      error = settle_keeping_earlier(staged, name, earlier);
    } else {
      error = settle_staged_file(staged, name.c_str(), false);
      if (taken(error)) {
        name = plan.incomplete;
        error = settle_keeping_earlier(staged, name, earlier);
      }
    }
  }
  // An earlier file that holds this very image was only moved to make room: it goes,
  // as the same image saved again replaces it.
  std::vector<std::string> kept_earlier;
  for (const std::string& file : earlier) {
    if (!(error == ERROR_SUCCESS && holds_the_image(file, image) && delete_user_file(file.c_str()))) kept_earlier.push_back(file);
  }
  say("Save file \"%s\" %s.\n", shown_text(name).c_str(), error == ERROR_SUCCESS ? "success" : "error");
  for (const std::string& file : kept_earlier) {
    say("The file that was at \"%s\" is kept as \"%s\".\n", shown_text(name).c_str(), shown_text(file).c_str());
  }
  if (error == ERROR_SUCCESS) return {true, name, kept_earlier.empty() ? std::string() : kept_earlier.back()};

  // A temporary that cannot be made or written says nothing of the file at the name.
  const bool folder_refused = error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT;
  const std::string reason = written ? reason_for(error, name)
                             : folder_refused ? "the folder cannot be written (" + plain_reason(error) + ")"
                                              : plain_reason(error);
  std::string kept = staged.staged() ? settle_at_free_name(staged, plan.keep_as) : std::string();
  discard_staged_file(staged);
  if (kept.empty()) kept = keep_in_documents(plan.complete, image);
  if (kept.empty()) {
    say("Reason: %s. The image could not be kept anywhere else either.\n", reason.c_str());
  } else {
    say("Reason: %s. The image is kept as \"%s\".\n", reason.c_str(), shown_text(full_path(kept)).c_str());
  }
  return {false, kept.empty() ? std::string() : full_path(kept), {}};
}

// Plain words for the Win32 error codes that a save meets.

namespace {

struct Reason {
  DWORD code;
  const char* words;
};

constexpr Reason kReasons[] = {
    {ERROR_FILE_NOT_FOUND, "the folder does not exist"},
    {ERROR_PATH_NOT_FOUND, "the folder does not exist"},
    {ERROR_TOO_MANY_OPEN_FILES, "too many files are open"},
    {ERROR_ACCESS_DENIED, "access is denied"},
    {ERROR_NOT_ENOUGH_MEMORY, "there is not enough memory"},
    {ERROR_WRITE_PROTECT, "the disk is write-protected"},
    {ERROR_NOT_READY, "the drive is not ready"},
    {ERROR_GEN_FAILURE, "the disk or drive failed"},
    {ERROR_SHARING_VIOLATION, "the file is in use by another program"},
    {ERROR_LOCK_VIOLATION, "the file is in use by another program"},
    {ERROR_HANDLE_DISK_FULL, "the disk is full"},
    {ERROR_DISK_FULL, "the disk is full"},
    {ERROR_FILE_EXISTS, "temporary names are used up"},
    {ERROR_ALREADY_EXISTS, "temporary names are used up"},
    {ERROR_INVALID_NAME, "the name is not valid"},
    {ERROR_FILENAME_EXCED_RANGE, "the name is too long"},
    {ERROR_CANT_RESOLVE_FILENAME, "a loop of symbolic links is on the way"},
};

}  // namespace

std::string plain_reason(DWORD error) {
  for (const Reason& reason : kReasons) {
    if (reason.code == error) return reason.words;
  }
  return "the system reported error " + std::to_string(error);
}
