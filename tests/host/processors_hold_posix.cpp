// Holds the calling thread to the first CPU of its affinity, as taskset -c N would.
#include <sched.h>

#include "processors_hold.h"

namespace msxdump::test {

namespace {
cpu_set_t g_before;
}  // namespace

bool hold_to_one_processor() {
  if (sched_getaffinity(0, sizeof g_before, &g_before) != 0) return false;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &g_before)) continue;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    return sched_setaffinity(0, sizeof one, &one) == 0;
  }
  return false;
}

void release_processors() { sched_setaffinity(0, sizeof g_before, &g_before); }

}  // namespace msxdump::test
