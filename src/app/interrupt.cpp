// The console control handler of the save. It runs on a thread of its own (on every
// build), beside the save, which the staged file's state keeps apart from it.
#include "app/interrupt.h"

#include <atomic>
#include <cstdlib>

#include "app/console_io.h"
#include "app/exit_status.h"
#include "host/staged_file.h"
#include "platform/api.h"

namespace {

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

}  // namespace

InterruptGuard::InterruptGuard(const std::string& name) : shown_name_(shown_text(name)) {
  g_guarded_name.store(&shown_name_);
  SetConsoleCtrlHandler(on_interrupt, TRUE);
}

InterruptGuard::~InterruptGuard() {
  SetConsoleCtrlHandler(on_interrupt, FALSE);
  g_guarded_name.store(nullptr);
}
