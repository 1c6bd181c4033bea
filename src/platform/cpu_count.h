// The number of processors this process may run on: its affinity, capped by
// the operating system's CPU limit for the group it runs in (a cgroup quota
// on Linux, a job's CPU rate cap on Windows). At least 1.
#pragma once

#include <cstdint>

namespace fastargon2::platform {

// Read afresh on every call; nothing is cached.
uint32_t availableProcessorCount();

}  // namespace fastargon2::platform
