// The processors this process may run on, on Windows: the processors of its affinity
// mask, as `start /affinity` or a job object sets it. The mask covers the process's
// processor group, at most 64 processors, which is where Windows starts its threads.
#include "platform/api.h"

DWORD usable_processor_count() {
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask)) return 0;
  DWORD count = 0;
  for (; process_mask != 0; process_mask &= process_mask - 1) ++count;
  return count;
}
