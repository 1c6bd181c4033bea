// How much memory this process may hold, as the operating system limits it,
// and how much it holds now. Read afresh on every call: an operator may
// change a container's limit while the process runs.
#pragma once

#include <cstdint>
#include <string>

namespace argon2native::platform {

inline constexpr uint64_t kNoMemoryLimit = UINT64_MAX;

struct MemoryLimits {
  uint64_t cgroupBytes = kNoMemoryLimit;        // the group's and its ancestors' memory limit
  uint64_t addressSpaceBytes = kNoMemoryLimit;  // RLIMIT_AS
  uint64_t dataBytes = kNoMemoryLimit;          // RLIMIT_DATA
  uint64_t physicalBytes = kNoMemoryLimit;      // the machine's RAM
};

MemoryLimits memoryLimits();

// The control-group part, with the filesystem root ("/" normally) taken as a
// parameter so tests can point /proc/self/cgroup and /sys/fs/cgroup at
// fixture folders: the smallest of cgroup v2 "memory.max" and v1
// "memory.limit_in_bytes" over the group and its ancestors. kNoMemoryLimit
// when none is set or none can be read.
uint64_t cgroupMemoryLimit(const std::string& fsRoot);

struct MemoryUse {
  uint64_t residentBytes = 0;      // the resident set, what memory limits count
  uint64_t addressSpaceBytes = 0;  // all mappings, what RLIMIT_AS counts
  uint64_t dataBytes = 0;          // private writable mappings, what RLIMIT_DATA counts
};

// This process now; zeros when it cannot be read.
MemoryUse processMemoryUse();

}  // namespace argon2native::platform
