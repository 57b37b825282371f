// Whole-file reads over the platform's file calls, by UTF-8 path (host_files.h), and the
// extracted file's write through the staged save (host/staged_file.h). Reads are
// continued until complete: a short read is no error for ordinary files.
#include "info/file_io.h"

#include "host/output_rule.h"
#include "host/staged_file.h"
#include "info/host_files.h"
#include "platform/api.h"

namespace msxdump::info {

namespace {

HANDLE open_for_reading(const std::string& path) {
  return open_host_file(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL);
}

// Whether something stands at the name; never opens it (an open of a FIFO could wait).
bool exists(const std::string& path) { return user_file_kind(path.c_str()) != USER_FILE_MISSING; }


// An interrupt during the write removes the temporary and then takes its default course,
// so that Ctrl+C never leaves a half-written file beside the target.
BOOL WINAPI on_interrupt(DWORD /*control_type*/) {
  abandon_staged_file();
  return FALSE;
}

class InterruptRemovesStagedFile {
 public:
  InterruptRemovesStagedFile() { SetConsoleCtrlHandler(on_interrupt, TRUE); }
  ~InterruptRemovesStagedFile() { SetConsoleCtrlHandler(on_interrupt, FALSE); }
  InterruptRemovesStagedFile(const InterruptRemovesStagedFile&) = delete;
  InterruptRemovesStagedFile& operator=(const InterruptRemovesStagedFile&) = delete;
};

}  // namespace

std::string reason_words(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return "no such file";
    case ERROR_ACCESS_DENIED: return "permission denied";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return "another program holds it";
    case ERROR_INVALID_NAME: return "not a valid file name";
    case ERROR_CANT_RESOLVE_FILENAME: return "a loop of symbolic links";
    case ERROR_FILENAME_EXCED_RANGE: return "the name is too long";
    case ERROR_TOO_MANY_OPEN_FILES: return "too many files are open";
    case ERROR_NOT_READY:
    case ERROR_NO_MEDIA_IN_DRIVE: return "the drive is not ready";
    case ERROR_GEN_FAILURE: return "the device or the medium failed";
    case ERROR_NOT_ENOUGH_MEMORY: return "out of memory";
    default: return "system error " + std::to_string(error);
  }
}

namespace {

// A name of a descriptor that the process was given, as a shell's <(cat a.rom) names
// its pipe: /dev/fd/N, /proc/self/fd/N, /dev/stdin. Such a pipe is read as standard
// input is, for its writer is there already; a FIFO anywhere else is refused.
bool names_own_descriptor(const std::string& path) {
  return path.rfind("/dev/fd/", 0) == 0 || path.rfind("/proc/self/fd/", 0) == 0 || path == "/dev/stdin";
}

enum class ReadEnd { complete, too_large, failed };

// Reads until the end of the data, not to the size the file claims: a pipe, a terminal
// or /dev/stdin claims 0 bytes, and a file may grow or shrink while it is read. One byte
// past max_size is asked for, so that a file of exactly max_size bytes is whole.
ReadEnd read_to_end(HANDLE file, std::uint32_t max_size, std::vector<std::uint8_t>& out) {
  constexpr std::uint32_t kChunk = 1024 * 1024;
  DWORD high = 0;
  const DWORD claimed = GetFileSize(file, &high);
  // A regular file says its size: one too large is refused before a byte is read.
  if (claimed != INVALID_FILE_SIZE && (high != 0 || claimed > max_size)) return ReadEnd::too_large;
  if (claimed != INVALID_FILE_SIZE) out.reserve(claimed);
  std::uint32_t done = 0;
  for (;;) {
    const std::uint32_t room = max_size - done;
    const std::uint32_t ask = room < kChunk ? room + 1 : kChunk;
    out.resize(done + ask);
    DWORD got = 0;
    if (!ReadFile(file, out.data() + done, ask, &got, nullptr)) {
      // Windows ends a pipe whose writer has closed it so; it is the end of the data.
      if (GetLastError() != ERROR_BROKEN_PIPE) return ReadEnd::failed;
      got = 0;
    }
    if (got == 0) break;
    if (got > room) return ReadEnd::too_large;
    done += got;
  }
  out.resize(done);
  return ReadEnd::complete;
}

}  // namespace

bool read_whole_file(const std::string& path, std::uint32_t max_size, std::vector<std::uint8_t>& out,
                     std::string& error, bool* opened) {
  out.clear();
  const bool standard_input = path == "-";
  if (opened != nullptr) *opened = false;
  // Only a regular file is opened (standard input is whatever it is): a FIFO would wait
  // for a writer, a device could give without end. Its kind is asked before the open,
  // and what was opened is asked again, for a name that changed meanwhile.
  const DWORD kind = standard_input ? USER_FILE_REGULAR : user_file_kind(path.c_str(), TRUE);
  const bool given_pipe = kind == USER_FILE_FIFO && names_own_descriptor(path);
  if (kind != USER_FILE_REGULAR && kind != USER_FILE_MISSING && kind != USER_FILE_UNKNOWN && !given_pipe) {
    error = "cannot be read: it is " + std::string(file_kind_words(kind)) + ", not a file";
    return false;
  }
  HANDLE file = standard_input ? GetStdHandle(STD_INPUT_HANDLE) : open_for_reading(path);
  if (file == INVALID_HANDLE_VALUE || file == nullptr) {
    error = "cannot be opened (" + reason_words(GetLastError()) + ")";
    return false;
  }
  if (!standard_input && !given_pipe) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(file, &information) ||
        (information.dwFileAttributes & (FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
      CloseHandle(file);
      error = "cannot be read: it is not a regular file";
      return false;
    }
  }
  if (opened != nullptr) *opened = true;
  const ReadEnd end = read_to_end(file, max_size, out);
  const DWORD read_error = GetLastError();
  if (!standard_input) CloseHandle(file);
  if (end == ReadEnd::complete) return true;
  error = end == ReadEnd::too_large
              ? "is too large (more than " + std::to_string(max_size / (1024 * 1024)) + " MiB)"
              : "cannot be read (" + reason_words(read_error) + ")";
  out.clear();
  return false;
}

std::string new_file_problem(const std::string& path) { return output_name_problem(path, OutputRule{}); }

bool write_new_file(const std::string& path, const std::uint8_t* data, std::uint32_t size,
                    bool replace, std::string& error) {
  // The rule again at the write: what stands at the name may have changed since the check.
  if (std::string problem = new_file_problem(path); !problem.empty()) {
    error = "cannot be written: " + problem;
    return false;
  }
  const bool existed = exists(path);
  const InterruptRemovesStagedFile guard;
  StagedFile staged;
  if (stage_whole_file(path.c_str(), data, size, staged) != ERROR_SUCCESS) {
    error = existed && !replace ? "already exists" : "cannot be written";
    return false;
  }
  // Without replace, the move itself refuses a file that appeared meanwhile.
  const DWORD moved = settle_staged_file(staged, path.c_str(), replace);
  discard_staged_file(staged);
  if (moved == ERROR_SUCCESS) return true;
  if (!replace && (moved == ERROR_ALREADY_EXISTS || moved == ERROR_FILE_EXISTS)) {
    error = "already exists";
  } else {
    error = existed && replace ? "cannot be replaced" : "cannot be written";
  }
  return false;
}

}  // namespace msxdump::info
