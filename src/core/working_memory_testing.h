// Test-only switches of the working-memory cache. Internal: nothing here is
// reachable from JavaScript or the environment, and production code never
// calls these.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/memory_limits.h"

namespace argon2native {

// Pieces unused this long are given back from now on (a waiting reaper
// takes the new period at once). Negative: the built-in period.
void setWorkingMemoryIdlePeriodForTesting(long milliseconds);

// false gives back every kept piece and keeps none until true again, so a
// benchmark can show what the cache saves.
void setWorkingMemoryCacheForTesting(bool enabled);

struct WorkingMemoryCacheState {
  size_t regions;          // pieces kept
  size_t bytes;            // their sizes added up
  bool reaperRunning;      // the thread that gives idle pieces back
  uint64_t inFlightBytes;  // handed out and not yet returned
};
WorkingMemoryCacheState workingMemoryCacheStateForTesting();

// Limits and use that stand in for what the operating system reports, from
// now on (the cache's bound follows at once); nullptr to read them again.
void setMemoryPictureForTesting(const platform::MemoryLimits* limits,
                                const platform::MemoryUse* use);

// The next `count` fresh allocations fail, as a refusing allocator's would.
void refuseWorkingMemoryAllocationsForTesting(int count);

}  // namespace argon2native
