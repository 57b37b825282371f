// The console control handler of the save. It runs on a thread of its own (on every
// build), beside the save, which the staged file's state keeps apart from it.
#include "app/interrupt.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/console_io.h"
#include "app/exit_status.h"
#include "device/whole_file.h"
#include "platform/api.h"

namespace {

char g_name[sizeof(StagedFile::path)] = {};

BOOL WINAPI on_interrupt(DWORD /*control_type*/) {
  if (!abandon_staged_file()) return FALSE;
  say("Interrupted: the image was not saved, and \"%s\" is as it was.\n", g_name);
  std::_Exit(kExitFailed);
}

}  // namespace

InterruptGuard::InterruptGuard(const std::string& name) {
  std::snprintf(g_name, sizeof g_name, "%s", name.c_str());
  SetConsoleCtrlHandler(on_interrupt, TRUE);
}

InterruptGuard::~InterruptGuard() { SetConsoleCtrlHandler(on_interrupt, FALSE); }
