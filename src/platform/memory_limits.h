// How much memory this process may hold, as the operating system limits it,
// and how much it holds now. Read afresh on every call: an operator may
// change a container's limit while the process runs. Each limit is held
// against the use of the same name; a system without such a limit leaves it
// at kNoMemoryLimit (Windows has no control groups and no address-space
// limit; its job objects limit what a process commits, as RLIMIT_DATA does.
// macOS has neither and does not enforce rlimits on mappings: only the RAM
// holds there, against the process's physical footprint).
#pragma once

#include <cstdint>

namespace fastargon2::platform {

inline constexpr uint64_t kNoMemoryLimit = UINT64_MAX;

struct MemoryLimits {
  uint64_t cgroupBytes = kNoMemoryLimit;        // the group's and its ancestors' memory limit
  uint64_t addressSpaceBytes = kNoMemoryLimit;  // RLIMIT_AS
  uint64_t dataBytes = kNoMemoryLimit;          // RLIMIT_DATA; a Windows job's memory limit
  uint64_t physicalBytes = kNoMemoryLimit;      // the machine's RAM
};

MemoryLimits memoryLimits();

struct MemoryUse {
  uint64_t residentBytes = 0;      // the resident set, what memory limits count
  uint64_t addressSpaceBytes = 0;  // all mappings, what RLIMIT_AS counts (0 on Windows)
  uint64_t dataBytes = 0;          // private writable mappings (the commit charge on Windows)
};

// This process now; zeros when it cannot be read.
MemoryUse processMemoryUse();

// Room left beside everything else running: unlike the process's own use,
// these figures count the other processes of its control group and of the
// machine (this process included). kNoMemoryLimit where unknown.
struct MemoryRoom {
  // The least, over the group and its ancestors that have a memory limit, of
  // the limit less what the group holds (less the file pages it would drop
  // first, as the kernel reclaims them before it kills).
  uint64_t cgroupBytes = kNoMemoryLimit;
  // What the system can still hand out without swapping (Linux MemAvailable).
  uint64_t availableBytes = kNoMemoryLimit;
};

// The limits and the room, from one reading of what they share (the
// control groups' files).
struct MemoryLimitsAndRoom {
  MemoryLimits limits;
  MemoryRoom room;
};
MemoryLimitsAndRoom memoryLimitsAndRoom();

}  // namespace fastargon2::platform
