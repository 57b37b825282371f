// What an interrupt during the reads does: Ctrl+C, a closed console window, or on Linux
// and macOS SIGINT, SIGHUP and SIGTERM. The banks settled so far (read in a plain run,
// accepted under --verify) are saved as an incomplete image, under the incomplete name
// and never over an earlier image (save_image), one line says so, and the run ends with
// exit status 2. Every other bank is zero in that image: a bank still being read, or one
// that no rule vouched for, is not kept.
//
// The interrupt arrives on a thread of its own (platform/api.h, SetConsoleCtrlHandler),
// while the reading thread may be stuck in a read that never returns. So the interrupt
// saves a copy of the settled banks, taken under the lock that the reading thread holds
// whenever it settles a bank; once the interrupt has it, the reading thread stops at its
// next settlement and never touches the image or the records again.
#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "app/bank_record.h"

class ReadsInProgress {
 public:
  // While it lives, an interrupt saves what was read of `dump`. `kept` is where the
  // interrupt copies the settled banks (as large as the image, and all zero): storage made
  // before the reads, since the interrupt may not allocate. `dump`'s image and records,
  // `kept` and `output` (the image's name, empty for msx_dump.rom) must outlive it.
  ReadsInProgress(const DumpImage& dump, std::span<std::uint8_t> kept, const std::string& output, bool verify);
  ~ReadsInProgress();
  ReadsInProgress(const ReadsInProgress&) = delete;
  ReadsInProgress& operator=(const ReadsInProgress&) = delete;

  // The bank's record is final; with `accepted` (a read other than the one in the image)
  // its bytes are copied into the bank's place in the image first. From the reading
  // thread only.
  void settle(std::uint32_t bank, const std::uint8_t* accepted = nullptr);

  // The reads are over: an interrupt from now on takes the save's course (save_image.h).
  void end();

  // From the interrupt's thread: saves the settled banks and ends the process; false
  // when the reads were already over.
  bool interrupt();

 private:
  std::mutex mutex_;
  const DumpImage dump_;
  std::span<std::uint8_t> kept_;
  const std::string& output_;
  bool verify_;
  std::vector<bool> settled_;  // by bank, sized before the reads
  bool over_ = false;
};
