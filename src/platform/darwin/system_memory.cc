#include "platform/system_memory.h"

#include <sys/sysctl.h>

namespace fastargon2::platform {
namespace {

// The swap figure is what the dynamic swap files hold when first read:
// macOS grows and shrinks them as it needs.
SystemMemory readSystemMemory() {
  SystemMemory memory;
  uint64_t ram = 0;
  size_t size = sizeof ram;
  if (sysctlbyname("hw.memsize", &ram, &size, nullptr, 0) == 0) memory.physicalBytes = ram;
  xsw_usage swap{};
  size = sizeof swap;
  if (sysctlbyname("vm.swapusage", &swap, &size, nullptr, 0) == 0)
    memory.swapBytes = swap.xsu_total;
  return memory;
}

}  // namespace

const SystemMemory& systemMemory() {
  static const SystemMemory memory = readSystemMemory();
  return memory;
}

}  // namespace fastargon2::platform
