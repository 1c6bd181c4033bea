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
  uint64_t inFlightBytes;  // handed out or reserved, and not yet given back
};
WorkingMemoryCacheState workingMemoryCacheStateForTesting();

// Limits, use and room that stand in for what the operating system reports,
// from now on (the cache's bound follows at once; no room given is no room
// figure known); nullptr limits to read them again.
void setMemoryPictureForTesting(const platform::MemoryLimits* limits,
                                const platform::MemoryUse* use,
                                const platform::MemoryRoom* room = nullptr);

// The next `count` fresh allocations fail, as a refusing allocator's would.
void refuseWorkingMemoryAllocationsForTesting(int count);

}  // namespace argon2native
