// The cgroup v1/v2 limits behind the Linux processor count and memory
// limits, with the filesystem root taken as a parameter so tests can point
// /proc/self/cgroup and /sys/fs/cgroup at fixture folders.
#pragma once

#include <cstdint>
#include <string>

#include "platform/heap_containers.h"

namespace fastargon2::platform {

// The processor count as availableProcessorCount() finds it, under fsRoot
// ("/" normally).
uint32_t availableProcessorCount(const std::string& fsRoot);

// The cgroup CPU quota found under fsRoot: floor(limit / period), the
// smallest over the group and its ancestors, at least 1; 0 means no quota.
uint32_t cgroupCpuQuota(const std::string& fsRoot);

// The smallest of cgroup v2 "memory.max" and v1 "memory.limit_in_bytes"
// over the group and its ancestors under fsRoot; kNoMemoryLimit when none is
// set or none can be read.
uint64_t cgroupMemoryLimit(const std::string& fsRoot);

// One group directory's own memory limit (v2 "memory.max", v1
// "memory.limit_in_bytes"); kNoMemoryLimit when it has none or it cannot be read.
uint64_t groupMemoryLimit(const HeapString& directory, bool unified);

// The least room over the group and its ancestors under fsRoot that have a
// memory limit: the limit less the group's use (v2 "memory.current", v1
// "memory.usage_in_bytes") less its inactive file pages ("memory.stat");
// kNoMemoryLimit when no limited group's use can be read.
uint64_t cgroupMemoryRoom(const std::string& fsRoot);

// MemAvailable of fsRoot's /proc/meminfo in bytes; kNoMemoryLimit when absent.
uint64_t availableMemory(const std::string& fsRoot);

}  // namespace fastargon2::platform
