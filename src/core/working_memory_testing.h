// Test-only switches of the working-memory cache. Internal: nothing here is
// reachable from JavaScript or the environment, and production code never
// calls these.
#pragma once

#include <cstddef>

namespace argon2native {

// Pieces unused this long are given back from now on (a waiting reaper
// takes the new period at once). Negative: the built-in period.
void setWorkingMemoryIdlePeriodForTesting(long milliseconds);

// false gives back every kept piece and keeps none until true again, so a
// benchmark can show what the cache saves.
void setWorkingMemoryCacheForTesting(bool enabled);

struct WorkingMemoryCacheState {
  size_t regions;      // pieces kept
  size_t bytes;        // their sizes added up
  bool reaperRunning;  // the thread that gives idle pieces back
};
WorkingMemoryCacheState workingMemoryCacheStateForTesting();

}  // namespace argon2native
