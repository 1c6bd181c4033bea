#include "platform/memory_limits.h"

#include <mach/mach.h>

#include "platform/system_memory.h"

namespace fastargon2::platform {

// macOS has no control groups, and its kernel does not enforce RLIMIT_AS or
// RLIMIT_DATA on mappings (malloc and mimalloc map their memory), so holding
// against them would refuse hashes that would run. What bounds a process is
// the machine's RAM: past it the system compresses and swaps, then the
// memory-pressure killer ends processes by their footprint.
MemoryLimits memoryLimits() {
  MemoryLimits limits;
  const uint64_t ram = systemMemory().physicalBytes;
  limits.physicalBytes = ram == 0 ? kNoMemoryLimit : ram;
  return limits;
}

// The physical footprint (resident plus compressed private memory) is what
// the system's memory pressure and its per-process limits count; the
// resident set alone leaves out what was compressed.
MemoryUse processMemoryUse() {
  MemoryUse use;
  task_vm_info_data_t info{};
  mach_msg_type_number_t count = TASK_VM_INFO_COUNT;
  if (task_info(mach_task_self(), TASK_VM_INFO, reinterpret_cast<task_info_t>(&info), &count) !=
      KERN_SUCCESS) {
    return use;
  }
  use.residentBytes =
      info.phys_footprint > info.resident_size ? info.phys_footprint : info.resident_size;
  use.addressSpaceBytes = info.virtual_size;
  use.dataBytes = info.phys_footprint;
  return use;
}

// No group to share a limit with, and no figure of available memory that
// the admission could hold to without refusing what the compressor would
// make room for: the room is unknown, and the RAM above bounds the hash.
MemoryLimitsAndRoom memoryLimitsAndRoom() {
  return MemoryLimitsAndRoom{memoryLimits(), MemoryRoom{}};
}

}  // namespace fastargon2::platform
