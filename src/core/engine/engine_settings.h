// What a computation may do besides its arithmetic, as a value the caller
// hands in: the kernel, how many threads it may start and when they pay, the
// word-0 hint, whose working memory it takes, and who hears of its threads
// and of its wiped memory. The add-on passes the defaults; a test or a
// benchmark builds its own. Read once per computation, never per block.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/engine/block_kernel.h"

namespace fastargon2 {

class WorkingMemory;

// A thread costs tens of microseconds to start and join, and every slice
// ends with a wait for the slowest lane; below this many blocks of work
// per thread (m' x t / threads), a thread costs more than it saves.
inline constexpr int64_t kDefaultMinBlocksPerThread = 1024;

enum class Word0HintUse : uint8_t {
  BySize,  // where it pays (argon2_engine.cc)
  Always,  // every data-dependent block
  Never,
};

// Totals over the computations that count into it: time the lane threads
// spent waiting at slice ends (the calling thread's join of the others
// included), how many of those waits ended asleep, the time the calling
// thread spent starting threads, and the lane threads started fresh (parked
// ones that took a computation's lanes not counted).
struct LaneThreadStats {
  std::atomic<uint64_t> waitNanoseconds{0};
  std::atomic<uint64_t> sleeps{0};
  std::atomic<uint64_t> startNanoseconds{0};
  std::atomic<uint64_t> started{0};
};

struct EngineSettings {
  // nullptr: the kernel chosen at load (block_kernel.h).
  CompressFn compress = nullptr;
  // At most this many extra threads start in a computation; the other starts
  // behave as a failed thread start. Negative: no limit of our own.
  int threadStartLimit = -1;
  // Extra threads only where each gets at least this many blocks of work;
  // 0 or less gives every multi-lane computation min(threads, lanes).
  int64_t minBlocksPerThread = kDefaultMinBlocksPerThread;
  Word0HintUse word0Hint = Word0HintUse::BySize;
  // nullptr: the process's (working_memory.h).
  WorkingMemory* memory = nullptr;
  // Helper threads that fault a fresh piece in ahead of the fill
  // (prefault.h): negative, by its size and the processors left beside the
  // fill (none where threadStartLimit is set); 0, none.
  int prefaultHelpers = -1;
  // nullptr: the lane threads' waits and starts are not timed.
  LaneThreadStats* stats = nullptr;
  // Called after the fill with the number of threads that took part (the
  // calling thread included).
  void (*threadsUsed)(void* context, uint32_t threads) = nullptr;
  // Called with the working memory once it is wiped, just before it is
  // returned, on whichever thread wiped it (finishWorkingMemoryWipes() waits
  // for every piece handed over).
  void (*wiped)(void* context, const uint8_t* memory, size_t size) = nullptr;
  void* context = nullptr;  // handed to both callbacks
  // What the working memory holds for this computation (WorkingMemory::
  // holdFor), handed over as it takes its piece, so that no one else is
  // promised that room in between: set to 0 then. nullptr: nothing held.
  uint64_t* heldMemory = nullptr;
};

}  // namespace fastargon2
