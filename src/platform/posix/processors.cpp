// The processors this process may run on: its CPU affinity, as taskset, cgroup cpusets
// and container runtimes set it, not every processor of the machine.
#include <sched.h>

#include <cerrno>

#include "platform/api.h"

DWORD usable_processor_count() {
  // A fixed cpu_set_t holds 1024 processors; a machine with more makes the call fail with
  // EINVAL, and a larger set is tried, up to a bound no machine comes near.
  for (int processors = 1024; processors <= 1 << 20; processors *= 2) {
    cpu_set_t* set = CPU_ALLOC(processors);
    if (set == nullptr) return 0;
    const std::size_t size = CPU_ALLOC_SIZE(processors);
    CPU_ZERO_S(size, set);
    const int result = sched_getaffinity(0, size, set);
    const int error = errno;
    const int count = result == 0 ? CPU_COUNT_S(size, set) : 0;
    CPU_FREE(set);
    if (result == 0) return static_cast<DWORD>(count);
    if (error != EINVAL) return 0;
  }
  return 0;
}
