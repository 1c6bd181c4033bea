#include "platform/system_memory.h"

#include <windows.h>

namespace fastargon2::platform {
namespace {

// Windows never overcommits: the commit limit (RAM plus page files, or the
// process's own limit when smaller) is what can ever be committed, so what
// it holds beyond the RAM plays the part of swap.
SystemMemory readSystemMemory() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return {};
  const uint64_t commit = status.ullTotalPageFile;
  return SystemMemory{status.ullTotalPhys,
                      commit > status.ullTotalPhys ? commit - status.ullTotalPhys : 0};
}

}  // namespace

const SystemMemory& systemMemory() {
  static const SystemMemory memory = readSystemMemory();
  return memory;
}

}  // namespace fastargon2::platform
