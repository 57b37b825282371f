// Holds the process to the lowest CPU of its affinity mask, as `start /affinity 1` would.
#include "platform/api.h"
#include "processors_hold.h"

namespace msxdump::test {

namespace {
DWORD_PTR g_before = 0;
}  // namespace

bool hold_to_one_processor() {
  DWORD_PTR system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &g_before, &system) || g_before == 0) return false;
  return SetProcessAffinityMask(GetCurrentProcess(), g_before & (~g_before + 1)) != 0;
}

void release_processors() { SetProcessAffinityMask(GetCurrentProcess(), g_before); }

}  // namespace msxdump::test
