// Working memory with a small cache of recently returned pieces.
//
// A piece of tens of megabytes comes from the allocator as fresh pages: the
// kernel faults each one in and zeroes it during the first pass, which costs
// about as much as a whole pass (mimalloc maps pieces above 16 MiB anew for
// every hash and unmaps them after), and several threads faulting at once
// slow each other down. A piece that was just used is already resident, and
// the engine returns it all zero, so handing it to the next computation of
// the same size costs nothing but a lock.
//
// Bounds. One process-wide cache, not one per thread: asynchronous hashes
// run on whichever thread of the worker pool is free, and a cache per
// thread would multiply what is kept by the number of threads. It keeps at
// most kMaxRegions pieces (a worker pool's default four threads and the
// JavaScript threads hashing at the same moment) and at most 256 MiB in all
// (the most that common parameter sets ask of one hash), never more than a
// sixteenth of the tightest memory limit last read (memory_budget.h), so a
// container of 1 GiB keeps 64 MiB. When a returned piece does not fit, the
// least recently used pieces go back to the allocator; a piece larger than
// the bound is never kept. Pieces below 4 MiB are not kept either: mimalloc
// keeps those resident by itself. Kept pieces are mappings of their own
// (moduleAllocOwnMapping), so giving one back returns its pages to the
// system at once, whichever thread frees it.
//
// Admission. Every fresh piece of 4 MiB or more, and every result of as
// much (reserveMemory), is first weighed against the limits and the room the
// process lives under (read anew each time, under the lock), with what of
// the memory in flight is not resident yet (in_flight_memory.h) and the kept
// pieces counted in (memory_budget.h). One that does not fit is refused at
// once; one that fits only without the kept pieces gets them given back
// first. An allocation the allocator refuses all the same (limits we cannot
// see: overcommit turned off, other processes) is tried once more after the
// kept pieces are given back. Smaller pieces skip the reading: no limit is
// that tight, and the reading (some 40 system calls, about 100 us here)
// would be a noticeable part of such a hash.
//
// Idle pieces go back to the system after kIdleMilliseconds without use,
// so that a service that once verified a large hash does not keep it
// resident. Not much sooner: memory given back is dear to get again, most of
// all in a virtual machine whose kernel reports free pages to the host (a
// few seconds after they are freed; each page then faults in the host too):
// a fresh 64 MiB hash measured 27 ms right after a free and 270 ms three
// seconds later, against 23 ms on a kept piece. Five seconds keeps the
// pieces across the pauses of bursty traffic. A reaper thread, started when the first piece is
// kept, sleeps until the oldest piece falls idle and exits once the cache is empty. It is detached,
// holds no resource a process exit waits for, and never runs code that could be unloaded (the
// add-on stays mapped to the end of the process).
#include "core/working_memory.h"

#include <atomic>
#include <cstdint>
#include <new>

#include "core/block.h"
#include "core/in_flight_memory.h"
#include "core/memory_budget.h"
#include "core/module_allocator.h"
#include "core/working_memory_testing.h"
#include "platform/memory_limits.h"
#include "platform/pages.h"
#include "platform/threads.h"

#ifdef ARGON2_NATIVE_TESTING
#include "core/memory_testing.h"
#endif

namespace argon2native {

namespace {

constexpr size_t kHugePage = platform::kHugePageBytes;
constexpr size_t kMinRegionBytes = 2 * kHugePage;
constexpr size_t kMaxRegions = 8;
constexpr long kIdleMilliseconds = 5000;

int64_t nowNanoseconds() { return platform::monotonicNanoseconds(); }

// Pieces of kMinRegionBytes and more are allocated and matched by size
// rounded up to whole huge pages, so that memory costs a little apart share
// them and any of them may be kept; only the bytes asked for are used. What
// a piece counts for in flight is that size too.
size_t capacityOf(size_t bytes) {
  if (bytes < kMinRegionBytes || bytes > SIZE_MAX - kHugePage) return bytes;
  return (bytes + kHugePage - 1) & ~(kHugePage - 1);
}

#ifdef ARGON2_NATIVE_TESTING
std::atomic<int> gRefusals{0};
std::atomic<bool> gPictureForced{false};
platform::MemoryLimits gForcedLimits;
platform::MemoryUse gForcedUse;
platform::MemoryRoom gForcedRoom;
#endif

struct Reading {
  platform::MemoryLimits limits;
  platform::MemoryUse use;
  platform::MemoryRoom room;
};

Reading readMemory() {
#ifdef ARGON2_NATIVE_TESTING
  if (gPictureForced.load(std::memory_order_acquire)) {
    return Reading{gForcedLimits, gForcedUse, gForcedRoom};
  }
#endif
  const platform::MemoryLimitsAndRoom both = platform::memoryLimitsAndRoom();
  return Reading{both.limits, platform::processMemoryUse(), both.room};
}

struct Region {
  void* memory;
  size_t capacity;
  int64_t lastUse;  // monotonic nanoseconds
};

struct Cache {
  platform::Monitor monitor;  // woken when the idle period changes
  Region regions[kMaxRegions];
  size_t count = 0;
  size_t bytes = 0;
  bool reaperRunning = false;
  bool enabled = true;
  long idleMilliseconds = kIdleMilliseconds;
  platform::MemoryLimits limits;           // as last read; they bound what is kept
  InFlightMemory inFlight;                 // pieces and reservations, by capacityOf
  std::atomic<uint64_t> smallInFlight{0};  // pieces too small to weigh, and reservations

  size_t bound() const { return static_cast<size_t>(workingMemoryCacheBound(limits)); }

  Region take(size_t at) {
    const Region region = regions[at];
    regions[at] = regions[--count];
    bytes -= region.capacity;
    return region;
  }
};

// Pieces taken out under the lock, given back to the allocator after it.
struct Evicted {
  void* memory[kMaxRegions];
  size_t count = 0;

  void add(void* m) { memory[count++] = m; }
  void takeAll(Cache& c) {
    while (c.count > 0) add(c.take(c.count - 1).memory);
  }
  void release() {
    for (size_t i = 0; i < count; ++i) moduleFree(memory[i]);
    count = 0;
  }
  ~Evicted() { release(); }
};

// Never destroyed: the reaper may still wait on it while the process exits.
Cache& cache() {
  alignas(Cache) static unsigned char storage[sizeof(Cache)];
  static Cache* const instance = [] {
    Cache* created = new (storage) Cache;
    created->limits = readMemory().limits;
    // A child forked while another thread held the lock would wait on it
    // forever; and it has no reaper, so the next return starts one.
    platform::onFork([] { cache().monitor.lock(); }, [] { cache().monitor.unlock(); },
                     [] {
                       Cache& c = cache();
                       c.reaperRunning = false;
                       c.monitor.unlock();
                     });
    return created;
  }();
  return *instance;
}

int64_t idleNanoseconds(const Cache& c) {
  return static_cast<int64_t>(c.idleMilliseconds) * 1000000;
}

void* reaperMain(void*) {
  Cache& c = cache();
  c.monitor.lock();
  while (c.count > 0) {
    const int64_t now = nowNanoseconds();
    const int64_t idle = idleNanoseconds(c);
    int64_t oldest = c.regions[0].lastUse;
    for (size_t i = 1; i < c.count; ++i)
      oldest = c.regions[i].lastUse < oldest ? c.regions[i].lastUse : oldest;
    if (now - oldest >= idle) {
      Evicted evicted;
      for (size_t i = c.count; i-- > 0;) {
        if (now - c.regions[i].lastUse >= idle) evicted.add(c.take(i).memory);
      }
      c.monitor.unlock();
      evicted.release();
      c.monitor.lock();
      continue;
    }
    c.monitor.waitUntil(oldest + idle);
  }
  c.reaperRunning = false;
  c.monitor.unlock();
  return nullptr;
}

// Called with the lock held.
bool startReaper(Cache& c) {
  if (c.reaperRunning) return true;
  c.reaperRunning = platform::startDetachedThread(reaperMain, nullptr);
  return c.reaperRunning;
}

// With 4 KiB pages a fresh piece faults in page by page, and the random
// reference reads then miss the TLB; transparent huge pages cut the faults
// 512-fold. Only the 2 MiB-aligned interior of what is used is advised, so
// nothing outside the piece is affected and no huge page is faulted in for
// a few bytes at the end; the advice is a hint, and its failure (or THP
// being off) changes nothing but speed.
void* allocateFresh(size_t bytes, size_t size) {
#ifdef ARGON2_NATIVE_TESTING
  for (int left = gRefusals.load(); left > 0;) {
    if (gRefusals.compare_exchange_weak(left, left - 1)) return nullptr;
  }
#endif
  void* memory = nullptr;
  if (bytes >= 2 * kHugePage) memory = moduleAllocOwnMapping(size);
  if (memory == nullptr) memory = moduleAllocAligned(size, alignof(Block));
  if (memory == nullptr) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(memory);
  const uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t last = (start + bytes) & ~(kHugePage - 1);
  if (last > first) platform::adviseHugePages(reinterpret_cast<void*>(first), last - first);
  return memory;
}

// A refusal may come from limits the admission cannot see; with the kept
// pieces given back the allocator may find room.
void* allocateOrRetry(Cache& c, size_t bytes, size_t size) {
  void* memory = allocateFresh(bytes, size);
  if (memory != nullptr) return memory;
  Evicted evicted;
  c.monitor.lock();
  evicted.takeAll(c);
  c.monitor.unlock();
  if (evicted.count == 0) return nullptr;
  evicted.release();
  return allocateFresh(bytes, size);
}

// Called with the lock held, which also keeps what is weighed from changing
// under the reading: the pages in flight are asked of the system before the
// resident set is read, so a page touched in between counts twice, never
// not at all. A grant is counted before it is allocated, so that a request
// admitted next sees it.
bool admitLocked(Cache& c, uint64_t bytes, Evicted& evicted) {
  const uint64_t small = c.smallInFlight.load();
  const uint64_t untouched = c.inFlight.untouchedBytes() + small;
  const uint64_t unmapped = c.inFlight.unmappedBytes() + small;
  const Reading reading = readMemory();
  c.limits = reading.limits;
  const MemoryAdmission admission = admitWorkingMemory(
      MemoryPicture{reading.limits, reading.use, reading.room, untouched, unmapped, c.bytes},
      bytes);
  if (admission == MemoryAdmission::Refused) return false;
  if (admission == MemoryAdmission::GrantedOnceCacheEmptied) evicted.takeAll(c);
  c.inFlight.grant(bytes);
  return true;
}

}  // namespace

bool reserveMemory(uint64_t bytes) {
  Cache& c = cache();
  if (bytes < kMinRegionBytes) {
    c.smallInFlight += bytes;
    return true;
  }
  Evicted evicted;
  c.monitor.lock();
  const bool granted = admitLocked(c, bytes, evicted);
  c.monitor.unlock();
  return granted;
}

void releaseReservedMemory(uint64_t bytes) {
  Cache& c = cache();
  if (bytes < kMinRegionBytes) {
    c.smallInFlight -= bytes;
    return;
  }
  c.monitor.lock();
  c.inFlight.release(nullptr, bytes);
  c.monitor.unlock();
}

void* acquireWorkingMemory(size_t bytes) {
  // No object is larger (a 32-bit host's sizes reach it): refused before the
  // cache gives anything back to make room.
  if (bytes > static_cast<size_t>(PTRDIFF_MAX)) return nullptr;
  Cache& c = cache();
  const size_t capacity = capacityOf(bytes);
  if (bytes < kMinRegionBytes) {
    c.smallInFlight += capacity;
    void* memory = allocateOrRetry(c, bytes, capacity);
    if (memory == nullptr) c.smallInFlight -= capacity;
    return memory;
  }
  c.monitor.lock();
  // The most recently used match, so that the others age out.
  size_t best = c.count;
  for (size_t i = 0; i < c.count; ++i) {
    if (c.regions[i].capacity == capacity &&
        (best == c.count || c.regions[i].lastUse > c.regions[best].lastUse)) {
      best = i;
    }
  }
  if (best < c.count) {
    void* memory = c.take(best).memory;
    c.inFlight.grant(capacity);
    c.inFlight.mapped(memory, capacity);
    c.monitor.unlock();
    return memory;
  }
  Evicted evicted;
  const bool granted = admitLocked(c, capacity, evicted);
  c.monitor.unlock();
  if (!granted) return nullptr;
  evicted.release();
  void* memory = allocateOrRetry(c, bytes, capacity);
  c.monitor.lock();
  if (memory != nullptr) {
    c.inFlight.mapped(memory, capacity);
  } else {
    c.inFlight.release(nullptr, capacity);
  }
  c.monitor.unlock();
  return memory;
}

void returnWorkingMemory(void* memory, size_t bytes) {
  if (memory == nullptr) return;
  Cache& c = cache();
  const size_t capacity = capacityOf(bytes);
  if (bytes < kMinRegionBytes) {
    c.smallInFlight -= capacity;
    moduleFree(memory);
    return;
  }
  Evicted evicted;
  c.monitor.lock();
  c.inFlight.release(memory, capacity);
  const size_t bound = c.bound();
  if (!c.enabled || capacity > bound || !startReaper(c)) {
    // Not to be kept, or nothing would ever give it back.
    evicted.add(memory);
  } else {
    while (c.count == kMaxRegions || c.bytes + capacity > bound) {
      size_t oldest = 0;
      for (size_t i = 1; i < c.count; ++i) {
        if (c.regions[i].lastUse < c.regions[oldest].lastUse) oldest = i;
      }
      evicted.add(c.take(oldest).memory);
    }
#ifdef ARGON2_NATIVE_TESTING
    // Kept is released: a test build shows the piece to the same observer
    // as moduleFree, before anyone else can take it.
    observeReleaseForTesting(memory);
#endif
    c.regions[c.count++] = Region{memory, capacity, nowNanoseconds()};
    c.bytes += capacity;
  }
  c.monitor.unlock();
}

WorkingMemoryCacheLimits workingMemoryCacheLimits() {
  Cache& c = cache();
  c.monitor.lock();
  const size_t bound = c.bound();
  c.monitor.unlock();
  return WorkingMemoryCacheLimits{kMinRegionBytes, bound, kMaxRegions, kIdleMilliseconds};
}

#ifdef ARGON2_NATIVE_TESTING
void setWorkingMemoryIdlePeriodForTesting(long milliseconds) {
  Cache& c = cache();
  c.monitor.lock();
  c.idleMilliseconds = milliseconds < 0 ? kIdleMilliseconds : milliseconds;
  c.monitor.notifyOne();
  c.monitor.unlock();
}

void setWorkingMemoryCacheForTesting(bool enabled) {
  Cache& c = cache();
  Evicted evicted;
  c.monitor.lock();
  c.enabled = enabled;
  while (!enabled && c.count > 0) evicted.add(c.take(c.count - 1).memory);
  c.monitor.notifyOne();
  c.monitor.unlock();
}

WorkingMemoryCacheState workingMemoryCacheStateForTesting() {
  Cache& c = cache();
  c.monitor.lock();
  const WorkingMemoryCacheState state{c.count, c.bytes, c.reaperRunning,
                                      c.inFlight.bytes() + c.smallInFlight.load()};
  c.monitor.unlock();
  return state;
}

void setMemoryPictureForTesting(const platform::MemoryLimits* limits,
                                const platform::MemoryUse* use, const platform::MemoryRoom* room) {
  Cache& c = cache();
  c.monitor.lock();
  gPictureForced.store(false, std::memory_order_release);
  if (limits != nullptr) {
    gForcedLimits = *limits;
    gForcedUse = use != nullptr ? *use : platform::MemoryUse();
    gForcedRoom = room != nullptr ? *room : platform::MemoryRoom();
    gPictureForced.store(true, std::memory_order_release);
  }
  c.limits = readMemory().limits;
  c.monitor.unlock();
}

void refuseWorkingMemoryAllocationsForTesting(int count) { gRefusals.store(count); }

#endif

}  // namespace argon2native
