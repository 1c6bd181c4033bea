// Parked lane threads: one process-wide list of work waiting for a thread,
// and the threads that wait for it. A computation hands out as much work as
// there are parked threads and starts fresh threads for the rest; each
// fresh thread joins the parked ones when its first part is done. At most
// kMaxParked threads park at once; one that waited kIdleMilliseconds
// without work exits. The threads are detached: a computation waits for its
// own parts through its LaneGroup, never for a thread, so a thread's exit
// is never on anyone's path. Like the working-memory reaper they hold
// nothing a process exit waits for, and the module is never unloaded. A
// child forked while threads were parked inherits none: its list starts
// empty, and its lock and condition are new.
#include "core/engine/lane_threads.h"

#include <new>

#include "core/memory/module_allocator.h"

namespace fastargon2 {

namespace {

constexpr uint32_t kMaxParked = 64;
constexpr long kIdleMilliseconds = 2000;

struct Part {
  platform::ThreadEntry entry;
  void* argument;
  LaneGroup* group;
};

struct Parking {
  platform::Monitor monitor;  // woken when work is handed out
  Part waiting[kMaxParked];
  uint32_t count = 0;   // parts waiting for a parked thread
  uint32_t parked = 0;  // threads waiting for a part
};

// Never destroyed: parked threads may still wait on it while the process exits.
Parking& parking() {
  alignas(Parking) static unsigned char storage[sizeof(Parking)];
  static Parking* const instance = [] {
    Parking* created = new (storage) Parking;
    platform::onFork([] { parking().monitor.lock(); }, [] { parking().monitor.unlock(); },
                     [] {
                       Parking& p = parking();
                       p.count = 0;
                       p.parked = 0;
                       p.monitor.renewInChild();
                     });
    return created;
  }();
  return *instance;
}

void run(const Part& part) {
  part.entry(part.argument);
  part.group->finished();
}

// Parts are handed out only to threads parked and not yet spoken for
// (count <= parked always), so every part finds a thread at once.
void* laneMain(void* argument) {
  Part* first = static_cast<Part*>(argument);
  run(*first);
  miDelete(first);
  Parking& p = parking();
  p.monitor.lock();
  while (p.parked < kMaxParked) {
    ++p.parked;
    const int64_t deadline =
        platform::monotonicNanoseconds() + static_cast<int64_t>(kIdleMilliseconds) * 1000000;
    while (p.count == 0 && platform::monotonicNanoseconds() < deadline) {
      p.monitor.waitUntil(deadline);
    }
    --p.parked;
    if (p.count == 0) break;
    const Part part = p.waiting[--p.count];
    p.monitor.unlock();
    run(part);
    p.monitor.lock();
  }
  p.monitor.unlock();
  return nullptr;
}

}  // namespace

uint32_t LaneGroup::start(uint32_t count, platform::ThreadEntry entry, void* argument) {
  Parking& p = parking();
  p.monitor.lock();
  const uint32_t free = p.parked - p.count;
  const uint32_t handed = count < free ? count : free;
  for (uint32_t i = 0; i < handed; ++i) p.waiting[p.count++] = Part{entry, argument, this};
  monitor_.lock();
  running_ += handed;
  monitor_.unlock();
  if (handed == 1) p.monitor.notifyOne();
  if (handed > 1) p.monitor.notifyAll();
  p.monitor.unlock();

  uint32_t started = handed;
  for (uint32_t i = handed; i < count; ++i) {
    Part* part = miTryNew<Part>(Part{entry, argument, this});
    if (part == nullptr) break;
    monitor_.lock();
    ++running_;
    monitor_.unlock();
    if (!platform::startDetachedThread(laneMain, part)) {
      monitor_.lock();
      --running_;
      monitor_.unlock();
      miDelete(part);
      break;  // the next would fail alike
    }
    ++started;
    ++fresh_;
  }
  return started;
}

void LaneGroup::finished() {
  // Notified under the lock: join() cannot return, and the group cannot
  // go away, before this thread is done with it.
  monitor_.lock();
  if (--running_ == 0) monitor_.notifyAll();
  monitor_.unlock();
}

void LaneGroup::join() {
  monitor_.lock();
  while (running_ > 0) monitor_.wait();
  monitor_.unlock();
}

}  // namespace fastargon2
