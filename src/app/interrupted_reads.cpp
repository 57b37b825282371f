// An interrupt during the reads: the banks settled so far saved as an incomplete image.
#include "app/interrupted_reads.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "app/console_io.h"
#include "app/exit_status.h"
#include "app/save_image.h"
#include "device/dump_commands.h"
#include "platform/api.h"

namespace {

// The reads that an interrupt saves: the console control handler takes no argument of
// ours, so it finds them here.
std::atomic<ReadsInProgress*> g_reads{nullptr};

BOOL WINAPI on_interrupt(DWORD /*control_type*/) {
  ReadsInProgress* reads = g_reads.load();
  return reads != nullptr && reads->interrupt() ? TRUE : FALSE;
}

// What the interrupt saves: a copy, so that a read still under way cannot change it.
alignas(4096) std::uint8_t g_kept[kImageSize];

}  // namespace

ReadsInProgress::ReadsInProgress(const BankRecords& records, const std::string& output, bool verify)
    : records_(records), output_(output), verify_(verify) {
  g_reads.store(this);
  SetConsoleCtrlHandler(on_interrupt, TRUE);
}

ReadsInProgress::~ReadsInProgress() {
  end();
  SetConsoleCtrlHandler(on_interrupt, FALSE);
  g_reads.store(nullptr);
}

void ReadsInProgress::settle(std::uint32_t bank, const std::uint8_t* accepted) {
  // Once an interrupt holds the lock, this waits until the process ends.
  const std::lock_guard lock(mutex_);
  std::uint8_t* const place = g_dump_image + bank * kBankSize;
  if (accepted != nullptr && accepted != place) std::memcpy(place, accepted, kBankSize);
  settled_ |= 1u << bank;
}

void ReadsInProgress::end() {
  const std::lock_guard lock(mutex_);
  over_ = true;
}

bool ReadsInProgress::interrupt() {
  mutex_.lock();  // never given back unless the reads were over: the process ends here
  if (over_) {
    mutex_.unlock();
    return false;
  }
  int kept = 0;
  for (std::uint32_t bank = 0; bank < kBankCount; ++bank) {
    const BankResult result = records_[bank].result;
    const bool vouched = verify_ ? result == BankResult::verified : result == BankResult::read;
    if ((settled_ >> bank & 1) == 0 || !vouched) continue;
    std::memcpy(g_kept + bank * kBankSize, g_dump_image + bank * kBankSize, kBankSize);
    ++kept;
  }
  const int missing = static_cast<int>(kBankCount) - kept;
  const char* done = verify_ ? "verified" : "read";
  if (kept == 0) {
    say("\nInterrupted: no bank had been %s yet, so nothing was saved.\n", done);
  } else {
    say("\nInterrupted: the %d banks %s so far are saved as an incomplete image.\n", kept, done);
    // Never a complete image, even with every bank in: the run did not judge it whole.
    save_image(missing > 0 ? missing : 1, missing, output_, g_kept, true);
  }
  std::_Exit(kExitFailed);
}
