// An interrupt during the reads: the banks settled so far saved as an incomplete image.
#include "app/interrupted_reads.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "app/console_io.h"
#include "app/exit_status.h"
#include "app/save_image.h"
#include "platform/api.h"

namespace {

// The reads that an interrupt saves: the console control handler takes no argument of
// ours, so it finds them here.
std::atomic<ReadsInProgress*> g_reads{nullptr};

BOOL WINAPI on_interrupt(DWORD /*control_type*/) {
  ReadsInProgress* reads = g_reads.load();
  return reads != nullptr && reads->interrupt() ? TRUE : FALSE;
}

}  // namespace

ReadsInProgress::ReadsInProgress(const DumpImage& dump, std::span<std::uint8_t> kept, const std::string& output,
                                 bool verify)
    : dump_(dump), kept_(kept), output_(output), verify_(verify), settled_(dump.bank_count()) {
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
  std::uint8_t* const place = dump_.bank(bank);
  if (accepted != nullptr && accepted != place) std::memcpy(place, accepted, kBankSize);
  settled_[bank] = true;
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
  // A copy, so that a read still under way cannot change what is saved, into storage
  // made before the reads.
  int kept = 0;
  for (std::uint32_t bank = 0; bank < dump_.bank_count(); ++bank) {
    const BankResult result = dump_.records[bank].result;
    const bool vouched = verify_ ? result == BankResult::verified : result == BankResult::read;
    if (!settled_[bank] || !vouched) continue;
    std::memcpy(kept_.data() + std::size_t{bank} * kBankSize, dump_.bank(bank), kBankSize);
    ++kept;
  }
  const int missing = static_cast<int>(dump_.bank_count()) - kept;
  const char* done = verify_ ? "verified" : "read";
  if (kept == 0) {
    say("\nInterrupted: no bank had been %s yet, so nothing was saved.\n", done);
  } else {
    say("\nInterrupted: the %d banks %s so far are saved as an incomplete image.\n", kept, done);
    // Never a complete image, even with every bank in: the run did not judge it whole.
    save_image(missing > 0 ? missing : 1, missing, output_, {kept_.data(), dump_.bytes.size()}, true);
  }
  std::_Exit(kExitFailed);
}
