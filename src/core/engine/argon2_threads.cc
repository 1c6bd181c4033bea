// The fill schedule: passes, then slices, with the lanes of a slice shared
// among the calling thread and lane threads (lane_threads.h).
//
// Work is handed out as tickets numbered in schedule order (ticket k is
// lane k % lanes of step k / lanes; the steps are the lanes' first blocks,
// then each slice of each pass). A thread takes the next ticket
// and, before working on it, waits until every ticket of the previous step
// is done. Tickets only grow, so the work a waiting thread depends on is
// already held by threads that are running: the schedule cannot deadlock
// with any number of threads from one up, and no segment is filled twice
// or skipped.
#include <atomic>
#include <cstdint>

#include "core/engine/argon2_fill.h"
#include "core/engine/lane_threads.h"
#include "core/memory/module_allocator.h"
#include "core/memory/secure_bytes.h"
#include "core/memory/stack_wipe.h"
#include "platform/spin_pause.h"
#include "platform/threads.h"

namespace fastargon2 {

namespace {

// The lane threads' waits and starts are timed only for a caller that asked.
int64_t clockFor(const LaneThreadStats* stats) {
  return stats != nullptr ? platform::monotonicNanoseconds() : 0;
}
void countWait(LaneThreadStats* stats, int64_t since, bool slept) {
  if (stats == nullptr) return;
  stats->waitNanoseconds.fetch_add(static_cast<uint64_t>(platform::monotonicNanoseconds() - since),
                                   std::memory_order_relaxed);
  if (slept) stats->sleeps.fetch_add(1, std::memory_order_relaxed);
}

// How long a lane thread spins at a slice end before it sleeps: a slice's
// lanes finish apart by a small share of a segment's time (memory and
// neighbours slow each lane differently), and a sleeper wakes tens of
// microseconds after the last lane is done, on every one of the 4t slice
// ends. So a share of the segment's time, bounded both ways, so that threads
// do not spin away what a busy machine's other work needs.
constexpr int64_t kSpinNanosecondsPerBlock = 64;
constexpr int64_t kMinSpinNanoseconds = 20000;
constexpr int64_t kMaxSpinNanoseconds = 250000;

int64_t spinBudget(const FillInstance& instance) {
  const int64_t budget = static_cast<int64_t>(instance.segmentLength) * kSpinNanosecondsPerBlock;
  return budget < kMinSpinNanoseconds   ? kMinSpinNanoseconds
         : budget > kMaxSpinNanoseconds ? kMaxSpinNanoseconds
                                        : budget;
}

class Schedule {
 public:
  Schedule(const FillInstance& instance, LaneThreadStats* stats)
      : instance_(instance),
        stats_(stats),
        fillSteps_(static_cast<uint64_t>(instance.passes) * kSyncPoints),
        total_((fillSteps_ + 1) * instance.lanes),
        spinNanoseconds_(spinBudget(instance)) {}
  Schedule(const Schedule&) = delete;
  Schedule& operator=(const Schedule&) = delete;

  // Runs on the calling thread and on every extra thread.
  void work() {
    const uint64_t lanes = instance_.lanes;
    for (;;) {
      const uint64_t ticket = nextTicket_.fetch_add(1, std::memory_order_relaxed);
      if (ticket >= total_) return;
      const uint64_t step = ticket / lanes;
      const auto lane = static_cast<uint32_t>(ticket % lanes);
      waitForDone(step * lanes);
      if (step == 0) {
        fillFirstBlocks(instance_, lane);
      } else {
        const uint64_t fill = step - 1;
        fillSegment(instance_, static_cast<uint32_t>(fill / kSyncPoints),
                    static_cast<uint32_t>(fill % kSyncPoints), lane);
      }
      const uint64_t done = done_.fetch_add(1, std::memory_order_acq_rel) + 1;
      if (done % lanes == 0) {
        // Taking the lock orders this wake-up after any waiter's check.
        stepDone_.lock();
        stepDone_.unlock();
        stepDone_.notifyAll();
      }
    }
  }

 private:
  void waitForDone(uint64_t target) {
    if (done_.load(std::memory_order_acquire) >= target) return;
    const int64_t since = clockFor(stats_);
    const int64_t spinStart = platform::monotonicNanoseconds();
    do {
      for (int spin = 0; spin < 64; ++spin) {
        platform::spinPause();
        if (done_.load(std::memory_order_acquire) >= target) return countWait(stats_, since, false);
      }
    } while (platform::monotonicNanoseconds() - spinStart < spinNanoseconds_);
    stepDone_.lock();
    while (done_.load(std::memory_order_acquire) < target) stepDone_.wait();
    stepDone_.unlock();
    countWait(stats_, since, true);
  }

  const FillInstance& instance_;
  LaneThreadStats* const stats_;
  const uint64_t fillSteps_;
  const uint64_t total_;
  const int64_t spinNanoseconds_;
  std::atomic<uint64_t> nextTicket_{0};
  std::atomic<uint64_t> done_{0};
  platform::Monitor stepDone_;
};

void* threadMain(void* schedule) {
  static_cast<Schedule*>(schedule)->work();
  wipeStackBelow();  // the kernels' block data; the stack is kept for the next thread
  return nullptr;
}

// min(threads, lanes), less where the work would not keep them busy.
uint32_t usefulThreads(const FillInstance& instance, uint32_t threads, int64_t minBlocks) {
  uint64_t count = threads < instance.lanes ? threads : instance.lanes;
  if (minBlocks > 0) {
    const uint64_t work = static_cast<uint64_t>(instance.blockCount) * instance.passes;
    const uint64_t affordable = work / static_cast<uint64_t>(minBlocks);
    if (affordable < count) count = affordable;
  }
  return count < 1 ? 1 : static_cast<uint32_t>(count);
}

uint32_t fillOnCallingThread(const FillInstance& instance) {
  for (uint32_t lane = 0; lane < instance.lanes; ++lane) fillFirstBlocks(instance, lane);
  for (uint32_t pass = 0; pass < instance.passes; ++pass) {
    for (uint32_t slice = 0; slice < kSyncPoints; ++slice) {
      for (uint32_t lane = 0; lane < instance.lanes; ++lane) {
        fillSegment(instance, pass, slice, lane);
      }
    }
  }
  return 1;
}

uint32_t fillWithThreads(const FillInstance& instance, uint32_t threads,
                         const EngineSettings& settings) {
  LaneThreadStats* const stats = settings.stats;
  Schedule schedule(instance, stats);
  const int limit = settings.threadStartLimit;
  uint32_t extra = threads - 1;
  if (limit >= 0 && extra > static_cast<uint32_t>(limit)) extra = static_cast<uint32_t>(limit);
  // Threads that cannot be had are left out; the others share their lanes.
  LaneGroup group;
  const int64_t since = clockFor(stats);
  const uint32_t started = group.start(extra, threadMain, &schedule);
  if (stats != nullptr) {
    stats->startNanoseconds.fetch_add(static_cast<uint64_t>(clockFor(stats) - since),
                                      std::memory_order_relaxed);
    stats->started.fetch_add(group.freshlyStarted(), std::memory_order_relaxed);
  }
  schedule.work();
  const int64_t joining = clockFor(stats);
  group.join();
  countWait(stats, joining, false);
  return 1 + started;
}

}  // namespace

uint32_t fillMemory(const FillInstance& instance, uint32_t threads,
                    const EngineSettings& settings) {
  const uint32_t count = usefulThreads(instance, threads, settings.minBlocksPerThread);
  const uint32_t used =
      count <= 1 ? fillOnCallingThread(instance) : fillWithThreads(instance, count, settings);
  if (settings.threadsUsed != nullptr) settings.threadsUsed(settings.context, used);
  return used;
}

}  // namespace fastargon2
