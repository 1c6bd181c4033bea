// Threads for the lanes of a computation, kept for a moment between
// computations: starting a thread and joining it costs tens of
// microseconds each, on every hash with more than one lane. A thread that
// has done its part parks and takes the next computation's; one parked for
// a couple of seconds exits. Safe from any number of threads.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/threads.h"

namespace fastargon2 {

// The threads one computation runs on; lives as long as the computation.
class LaneGroup {
 public:
  LaneGroup() = default;
  LaneGroup(const LaneGroup&) = delete;
  LaneGroup& operator=(const LaneGroup&) = delete;

  // Runs entry(argument) on up to `count` threads, parked ones first, then
  // fresh ones. Returns how many run it: fewer when a thread cannot start
  // (the computation goes on with those it has).
  uint32_t start(uint32_t count, platform::ThreadEntry entry, void* argument);
  // Of those, the threads start() started fresh rather than found parked.
  uint32_t freshlyStarted() const { return fresh_; }
  // Returns once every thread started here has returned from its entry.
  void join();

  // Called by a lane thread when its entry has returned.
  void finished();

 private:
  platform::Monitor monitor_;
  uint32_t running_ = 0;
  uint32_t fresh_ = 0;
};

}  // namespace fastargon2
