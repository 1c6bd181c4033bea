// One thread: the module runs on whichever thread (or Worker) calls it.
// No thread ever starts, so the engine computes the lanes in turn and the
// working-memory cache gives every piece back at once; the monitor has
// nobody to wait for.
#include "platform/threads.h"

#include <time.h>

namespace fastargon2::platform {

bool startThread(ThreadHandle&, ThreadEntry, void*) { return false; }
void joinThread(ThreadHandle&) {}
bool startDetachedThread(ThreadEntry, void*) { return false; }

struct Monitor::State {};

Monitor::Monitor() {}
Monitor::~Monitor() {}
void Monitor::lock() {}
void Monitor::unlock() {}
void Monitor::wait() {}
void Monitor::waitUntil(int64_t) {}
void Monitor::notifyOne() {}
void Monitor::notifyAll() {}
void Monitor::renewInChild() {}

int64_t monotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void onFork(void (*)(), void (*)(), void (*)()) {}

}  // namespace fastargon2::platform
