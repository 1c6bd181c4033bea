// Test-only switches of the Argon2 engine. Internal: nothing here is
// reachable from JavaScript (the add-on exports only its entry point) or
// from the environment, and production code never calls these.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/block_kernel.h"

namespace argon2native {

#ifdef ARGON2_NATIVE_TESTING
// Makes every later computation use `kernel`; false (and no change) when
// this CPU cannot run it.
bool forceBlockKernelForTesting(BlockKernel kernel);
// Back to the kernel chosen at load.
void resetBlockKernelForTesting();
#endif

// Lets at most `limit` extra threads start in each later computation; the
// other starts behave as if pthread_create had failed. Negative: no limit.
void setThreadStartLimitForTesting(int limit);

// Extra threads are started only where each gets at least this many
// blocks of work (m' x t / threads); 0 gives every multi-lane computation
// min(threads, lanes). Negative: the built-in figure.
void setThreadingThresholdForTesting(int64_t minBlocks);

// Called after the fill with the number of threads that took part (the
// calling thread included). nullptr to stop.
using ThreadCountObserver = void (*)(uint32_t threads);
void setThreadCountObserverForTesting(ThreadCountObserver observer);

// Totals since the process started, over every computation with extra
// threads: time the lane threads spent waiting at slice ends (the calling
// thread's join of the others included), how many of those waits ended
// asleep, and the time the calling thread spent starting threads.
struct LaneThreadStats {
  uint64_t waitNanoseconds;
  uint64_t sleeps;
  uint64_t startNanoseconds;
};
LaneThreadStats laneThreadStatsForTesting();
// Lane threads started fresh since the process started (parked ones that
// took a computation's lanes not counted).
uint64_t laneThreadsStartedForTesting();

// 1 gives every data-dependent block the early word-0 hint, 0 none;
// negative: the built-in choice by size.
void setWord0HintForTesting(int mode);

// Called with the working memory after it was wiped and just before it is
// released, on whichever thread wiped it (finishWorkingMemoryWipes() waits
// for every piece handed over). nullptr to stop.
using WorkingMemoryObserver = void (*)(const uint8_t* memory, size_t size);
void setWorkingMemoryObserverForTesting(WorkingMemoryObserver observer);

}  // namespace argon2native
