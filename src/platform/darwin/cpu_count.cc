#include "platform/cpu_count.h"

#include <sys/sysctl.h>

namespace fastargon2::platform {

// macOS has no process affinity (its thread affinity tags are only hints)
// and no CPU quota for a group of processes: the processors online are all
// this process may use.
uint32_t availableProcessorCount() {
  int count = 0;
  size_t size = sizeof count;
  if (sysctlbyname("hw.activecpu", &count, &size, nullptr, 0) != 0 || count < 1) return 1;
  return static_cast<uint32_t>(count);
}

}  // namespace fastargon2::platform
