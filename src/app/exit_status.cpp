// The exit decision of a run, from what the run came to.
#include "app/exit_status.h"

ExitDecision exit_without_device(bool in_use) {
  return {kExitNoDevice, in_use ? "the device is in use by another dump; nothing was sent to it"
                                : "no device was found"};
}

// Status and wording are settled apart: the status is fixed first and is 0 only when saved is true
// and no bank failed, then the words are picked. With 2 of 64 banks failed and saved false, the
// meaning reads "the dump is incomplete: 2 of 64 banks failed; the image could not be saved at its
// name".
ExitDecision exit_after_dump(int failed_banks, std::uint32_t banks, bool anything_read, bool saved) {
  const bool complete = saved && failed_banks == 0;
  ExitDecision decision{complete ? kExitComplete : kExitFailed, "a complete dump was saved"};
  if (!anything_read) {
    decision.meaning = "nothing was read from the cartridge, so no image was saved";
  } else if (!complete) {
    decision.meaning =
        failed_banks > 0 ? "the dump is incomplete: " + std::to_string(failed_banks) + " of " + std::to_string(banks) +
                               " banks failed"
                         : "";
    // With no failed bank the meaning was just emptied, so the save problem stands without a
    // leading "; ".
    if (!saved) {
      decision.meaning += std::string(decision.meaning.empty() ? "" : "; ") + "the image could not be saved at its name";
    }
  }
  return decision;
}

ExitDecision exit_after_late_device() {
  return {kExitFailed, "the device does not act on each command before the next read, so nothing was read"};
}
