// The staged save: temporary, flush, move into place.
#include "host/staged_file.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>

namespace {

// The one staged file of the process, shared with an interrupt handler that runs on
// another thread. It is a slot of the process, not a value the caller passes, because
// the console's control handler is called with no argument of ours: this is the one
// place where it can find the file. The state decides who may touch the file, so that
// a move into place and a removal never both happen.
enum StageState : int { kIdle, kStaged, kMoving, kAbandoned };
std::atomic<int> g_state{kIdle};
// Written only while the state is kIdle, read by others only after they moved it away
// from kStaged, so the state orders every access.
std::string g_staged_path;

// The interrupt owns the file now and ends the process: never touch it again.
[[noreturn]] void wait_for_the_end() {
  for (;;) Sleep(1000);
}

// Moves the state from kStaged to kMoving; false when there is nothing staged.
bool begin_move() {
  int expected = kStaged;
  if (g_state.compare_exchange_strong(expected, kMoving)) return true;
  if (expected == kAbandoned) wait_for_the_end();
  return false;
}

// Names differ from run to run and from process to process, so that leftovers of an
// interrupted run (or a stranger's files) cost at most a retry.
std::uint32_t random_word() {
  static std::mt19937 generator([] {
    int stack_mark = 0;
    const auto now = static_cast<std::uint64_t>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count());
    const auto where = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&stack_mark));
    return static_cast<std::uint32_t>(now ^ (now >> 32) ^ where ^ (where >> 32));
  }());
  return generator();
}

// The longest last part of a name that common file systems take (NTFS, ext4, FAT's
// long names: 255).
constexpr std::size_t kLongestName = 255;
constexpr std::size_t kTemporarySuffix = 13;  // ".XXXXXXXX.tmp"

// Where the last part of a name begins: after the last '/' or '\', or after the colon
// of a drive-relative name ("C:name" is name in drive C's current folder, and its
// temporary must be staged there too, never in the current folder of another drive).
std::size_t last_part_start(const std::string& path) {
  const auto folder_end = path.find_last_of("/\\");
  if (folder_end != std::string::npos) return folder_end + 1;
  const bool drive = path.size() >= 2 && path[1] == ':' &&
                     ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  return drive ? 2 : 0;
}

// BESIDE.XXXXXXXX.tmp, or msxdump.XXXXXXXX.tmp in BESIDE's folder when the first would
// be too long a name.
std::string temporary_name(const std::string& beside, std::uint32_t word) {
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, ".%08x.tmp", static_cast<unsigned>(word));
  const std::size_t start = last_part_start(beside);
  if (beside.size() - start + kTemporarySuffix <= kLongestName) return beside + suffix;
  return beside.substr(0, start) + "msxdump" + suffix;
}

// Creates the temporary exclusively. Delete sharing lets an interrupt remove it while
// it is still being written.
HANDLE create_temporary_beside(const std::string& beside, std::string& temp_path, DWORD& error) {
  constexpr int kAttempts = 64;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    temp_path = temporary_name(beside, random_word());
    HANDLE file = create_user_file(temp_path.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL);
    if (file != INVALID_HANDLE_VALUE) return file;
    error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
  }
  temp_path.clear();
  return INVALID_HANDLE_VALUE;
}

}  // namespace

std::string staged_name_beside(const std::string& beside) { return temporary_name(beside, 0); }

DWORD stage_whole_file(const char* beside, const std::uint8_t* data, std::uint32_t length,
                       StagedFile& staged) {
  DWORD error = ERROR_SUCCESS;
  std::string temp_path;
  HANDLE file = create_temporary_beside(beside, temp_path, error);
  if (file == INVALID_HANDLE_VALUE) return error;
  // Registered before the first byte, so that an interrupt during the write removes it.
  g_staged_path = temp_path;
  staged.path = temp_path;
  g_state.store(kStaged);

  DWORD written = 0;
  if (!WriteFile(file, data, length, &written, nullptr)) {
    error = GetLastError();
  } else if (written != length) {
    error = ERROR_DISK_FULL;
  } else if (!FlushFileBuffers(file)) {
    error = GetLastError();
  }
  if (!CloseHandle(file) && error == ERROR_SUCCESS) error = GetLastError();
  if (error != ERROR_SUCCESS) discard_staged_file(staged);
  return error;
}

DWORD settle_staged_file(StagedFile& staged, const char* path, bool may_replace) {
  if (!staged.staged() || !begin_move()) return ERROR_INVALID_PARAMETER;
  // The no-replace move is what keeps a file that appeared after the caller looked:
  // the system refuses it atomically where a check before the move would race.
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (may_replace ? MOVEFILE_REPLACE_EXISTING : 0);
  if (move_user_file(staged.path.c_str(), path, flags)) {
    staged.path.clear();
    g_state.store(kIdle);
    return ERROR_SUCCESS;
  }
  const DWORD error = GetLastError();
  g_state.store(kStaged);
  return error;
}

DWORD settle_staged_file_after_setting_aside(StagedFile& staged, const char* path, const char* aside,
                                             bool& aside_moved) {
  aside_moved = false;
  if (!staged.staged() || !begin_move()) return ERROR_INVALID_PARAMETER;
  if (!move_user_file(path, aside, MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = GetLastError();
    g_state.store(kStaged);
    return error;
  }
  aside_moved = true;
  if (move_user_file(staged.path.c_str(), path, MOVEFILE_WRITE_THROUGH)) {
    staged.path.clear();
    g_state.store(kIdle);
    return ERROR_SUCCESS;
  }
  const DWORD error = GetLastError();
  if (move_user_file(aside, path, MOVEFILE_WRITE_THROUGH)) aside_moved = false;
  g_state.store(kStaged);
  return error;
}

void discard_staged_file(StagedFile& staged) {
  if (!staged.staged() || !begin_move()) return;
  delete_user_file(staged.path.c_str());
  staged.path.clear();
  g_state.store(kIdle);
}

bool abandon_staged_file() {
  for (;;) {
    int expected = kStaged;
    if (g_state.compare_exchange_strong(expected, kAbandoned)) {
      delete_user_file(g_staged_path.c_str());
      return true;
    }
    if (expected != kMoving) return false;
    Sleep(1);  // a move or removal takes moments; its outcome decides
  }
}

std::uint32_t replace_whole_file(const char* path, const std::uint8_t* data, std::uint32_t length,
                                 DWORD* error) {
  StagedFile staged;
  DWORD result = stage_whole_file(path, data, length, staged);
  if (result == ERROR_SUCCESS) result = settle_staged_file(staged, path, true);
  discard_staged_file(staged);
  if (error != nullptr) *error = result;
  return result == ERROR_SUCCESS ? length : 0;
}
