#include "platform/memory_limits.h"

#include <windows.h>
// After windows.h, which defines the types it uses.
#include <psapi.h>

#include "platform/system_memory.h"

namespace fastargon2::platform {
namespace {

// The smallest memory limit of the job this process runs in (a container, a
// service manager's limit), or kNoMemoryLimit. Both limits count committed
// memory, the job's own counting that of every process in it: for this
// process that is a bound on its own commit charge either way.
uint64_t jobMemoryLimit() {
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
  if (!QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &info, sizeof info,
                                 nullptr)) {
    return kNoMemoryLimit;  // in no job
  }
  const DWORD flags = info.BasicLimitInformation.LimitFlags;
  uint64_t limit = kNoMemoryLimit;
  if ((flags & JOB_OBJECT_LIMIT_PROCESS_MEMORY) && info.ProcessMemoryLimit < limit) {
    limit = info.ProcessMemoryLimit;
  }
  if ((flags & JOB_OBJECT_LIMIT_JOB_MEMORY) && info.JobMemoryLimit < limit) {
    limit = info.JobMemoryLimit;
  }
  return limit;
}

}  // namespace

// Windows never overcommits, so what the system cannot commit is refused by
// the allocation itself; a job's limit is the bound the process may meet
// first, and is told apart here so the admission refuses at once.
MemoryLimits memoryLimits() {
  MemoryLimits limits;
  limits.dataBytes = jobMemoryLimit();
  const uint64_t ram = systemMemory().physicalBytes;
  limits.physicalBytes = ram == 0 ? kNoMemoryLimit : ram;
  return limits;
}

// PagefileUsage is the commit charge, what a job's limit counts (the same
// figure as PrivateUsage, and the one wine fills in too). No address-space
// limit exists to hold the mappings against, so they are not counted.
MemoryUse processMemoryUse() {
  MemoryUse use;
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) {
    use.residentBytes = counters.WorkingSetSize;
    use.dataBytes = counters.PagefileUsage;
  }
  return use;
}

// No control groups; the physical memory not in use is what can still be
// had without paging.
MemoryLimitsAndRoom memoryLimitsAndRoom() {
  MemoryLimitsAndRoom both{memoryLimits(), MemoryRoom()};
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (GlobalMemoryStatusEx(&status)) both.room.availableBytes = status.ullAvailPhys;
  return both;
}

}  // namespace fastargon2::platform
