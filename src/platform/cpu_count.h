// The number of processors this process may run on: the affinity mask (or
// the online count), capped by a cgroup v1/v2 CPU quota. At least 1.
#pragma once

#include <cstdint>
#include <string>

namespace argon2native::platform {

// Read afresh on every call; nothing is cached.
uint32_t availableProcessorCount();

// The same, with the filesystem root ("/" normally) taken as a parameter so
// tests can point /proc/self/cgroup and /sys/fs/cgroup at fixture folders.
uint32_t availableProcessorCount(const std::string& fsRoot);

// The cgroup CPU quota found under fsRoot: floor(limit / period), the
// smallest over the group and its ancestors, at least 1; 0 means no quota.
uint32_t cgroupCpuQuota(const std::string& fsRoot);

}  // namespace argon2native::platform
