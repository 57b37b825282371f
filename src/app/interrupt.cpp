// The console control handler of the save. It runs on a thread of its own (on every
// build), beside the save, which the staged file's state keeps apart from it.
#include "app/interrupt.h"

#include <cstdlib>

#include "app/console_io.h"
#include "app/exit_status.h"
#include "host/staged_file.h"
#include "platform/api.h"

namespace {

// Set before the handler is added, and only read by it.
std::string g_name;

BOOL WINAPI on_interrupt(DWORD /*control_type*/) {
  if (!abandon_staged_file()) return FALSE;
  say("Interrupted: the image was not saved, and \"%s\" is as it was.\n", g_name.c_str());
  std::_Exit(kExitFailed);
}

}  // namespace

InterruptGuard::InterruptGuard(const std::string& name) {
  g_name = shown_text(name);
  SetConsoleCtrlHandler(on_interrupt, TRUE);
}

InterruptGuard::~InterruptGuard() { SetConsoleCtrlHandler(on_interrupt, FALSE); }
