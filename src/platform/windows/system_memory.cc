#include "platform/system_memory.h"

#include <windows.h>

namespace argon2native::platform {
namespace {

// The smallest memory limit of the job this process runs in (a container,
// a service manager's limit), 0 when there is none.
uint64_t jobMemoryLimit() {
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  if (!QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &limits, sizeof limits,
                                 nullptr)) {
    return 0;  // in no job
  }
  const DWORD flags = limits.BasicLimitInformation.LimitFlags;
  uint64_t limit = 0;
  const auto consider = [&limit](uint64_t bytes) {
    if (bytes != 0 && (limit == 0 || bytes < limit)) limit = bytes;
  };
  if (flags & JOB_OBJECT_LIMIT_PROCESS_MEMORY) consider(limits.ProcessMemoryLimit);
  if (flags & JOB_OBJECT_LIMIT_JOB_MEMORY) consider(limits.JobMemoryLimit);
  return limit;
}

// Windows never overcommits: the commit limit (RAM plus page files, or the
// process's own limit when smaller) is what can ever be committed, so it
// plays the part of RAM plus swap. Physical memory is counted only up to it.
SystemMemory readSystemMemory() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return {};
  uint64_t commit = status.ullTotalPageFile;
  const uint64_t job = jobMemoryLimit();
  if (job != 0 && job < commit) commit = job;
  const uint64_t physical = status.ullTotalPhys < commit ? status.ullTotalPhys : commit;
  return SystemMemory{physical, commit - physical};
}

}  // namespace

const SystemMemory& systemMemory() {
  static const SystemMemory memory = readSystemMemory();
  return memory;
}

}  // namespace argon2native::platform
