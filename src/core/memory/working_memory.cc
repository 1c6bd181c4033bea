// Working memory with a small cache of recently returned pieces.
//
// A fresh piece of tens of megabytes faults in page by page during the first
// pass; a piece just used is resident, and comes back all zero, so handing
// it to the next computation of the same size costs a lock. The process's
// cache is one for all threads (asynchronous hashes run on any thread of
// the pool), bounded in pieces and bytes and by a share of the tightest
// memory limit last read (memory_budget.h); beside them one larger piece
// (a hash of a gigabyte faults in and zeros a gigabyte otherwise: 0.1 s of
// system time where the host backs the pages, 1 s where it does not), while
// the memory left to everything else stays at least its size. Pieces below
// 4 MiB are not kept (mimalloc keeps those resident itself) nor weighed (no
// limit is that tight, and a reading costs some 40 system calls). Kept
// pieces are mappings of their own (moduleAllocOwnMapping), so giving one
// back returns its pages to the system at once. The reaper, started with
// the first piece kept, gives idle pieces back and exits once the cache is
// empty; it is detached and the module is never unloaded. Why the idle
// period is five seconds, with the timings behind it: HACKING.md, "Working
// memory".
#include "core/memory/working_memory.h"

#include <cstdint>
#include <new>
#include <optional>

#include "core/engine/block.h"
#include "core/memory/memory_budget.h"
#include "core/memory/module_allocator.h"
#include "platform/memory_group.h"
#include "platform/memory_limits.h"
#include "platform/pages.h"
#include "platform/threads.h"

namespace fastargon2 {

namespace {

constexpr size_t kHugePage = platform::kHugePageBytes;
constexpr size_t kMinRegionBytes = WorkingMemory::kMinWeighedBytes;
static_assert(kMinRegionBytes % kHugePage == 0);

int64_t nowNanoseconds() { return platform::monotonicNanoseconds(); }

uint64_t roomUnder(uint64_t limit, uint64_t used) {
  if (limit == platform::kNoMemoryLimit) return platform::kNoMemoryLimit;
  return limit > used ? limit - used : 0;
}

// The bound of the kept pieces where no limit tightens it (256 MiB).
size_t flatBound() {
  static const size_t bound =
      static_cast<size_t>(workingMemoryCacheBound(platform::MemoryLimits{}));
  return bound;
}

// The largest piece above the flat bound that may be kept, from a reading
// taken while the piece is still held (so that every figure counts it):
// within a quarter of the tightest limit, and no more than the room left
// beside it, so that as much again stays for the rest of the group and of
// the machine; 0 when that is no more than the flat bound.
size_t largePieceBoundOf(const MemoryReading& r) {
  const platform::MemoryLimits& l = r.limits;
  uint64_t bound = l.cgroupBytes;
  for (const uint64_t limit : {l.physicalBytes, l.addressSpaceBytes, l.dataBytes}) {
    bound = limit < bound ? limit : bound;
  }
  if (bound != platform::kNoMemoryLimit) bound /= 4;
  for (const uint64_t room :
       {r.room.cgroupBytes, r.room.availableBytes,
        roomUnder(l.cgroupBytes < l.physicalBytes ? l.cgroupBytes : l.physicalBytes,
                  r.use.residentBytes),
        roomUnder(l.addressSpaceBytes, r.use.addressSpaceBytes),
        roomUnder(l.dataBytes, r.use.dataBytes)}) {
    bound = room < bound ? room : bound;
  }
  if (bound > SIZE_MAX) bound = SIZE_MAX;
  return bound > flatBound() ? static_cast<size_t>(bound) : 0;
}

// Pieces of kMinRegionBytes and more are allocated and matched by size
// rounded up to whole huge pages, so that memory costs a little apart share
// them and any of them may be kept; only the bytes asked for are used. What
// a piece counts for in flight is that size too.
size_t capacityOf(size_t bytes) {
  if (bytes < kMinRegionBytes || bytes > SIZE_MAX - kHugePage) return bytes;
  return (bytes + kHugePage - 1) & ~(kHugePage - 1);
}

}  // namespace

// Pieces taken out under the lock, given back to the allocator after it.
struct WorkingMemory::Evicted {
  void* memory[kMaxRegions + 1];
  size_t count = 0;

  void add(void* m) { memory[count++] = m; }
  void release() {
    for (size_t i = 0; i < count; ++i) moduleFree(memory[i]);
    count = 0;
  }
  ~Evicted() { release(); }
};

WorkingMemory::WorkingMemory(const WorkingMemorySettings& settings)
    : settings_(settings), idleMilliseconds_(settings.idleMilliseconds) {
  limits_ = read().limits;
}

WorkingMemory::~WorkingMemory() {
  Evicted evicted;
  monitor_.lock();
  closing_ = true;
  takeAll(evicted);
  monitor_.notifyAll();
  while (reaperRunning_) monitor_.wait();
  monitor_.unlock();
}

MemoryReading WorkingMemory::read() const {
  if (settings_.readMemory != nullptr) return settings_.readMemory(settings_.context);
  const platform::MemoryLimitsAndRoom both = platform::memoryLimitsAndRoom();
  return MemoryReading{both.limits, platform::processMemoryUse(), both.room};
}

size_t WorkingMemory::bound() const {
  return static_cast<size_t>(workingMemoryCacheBound(limits_));
}

size_t WorkingMemory::largePieceBound() const { return largePieceBoundOf(read()); }

WorkingMemory::Region WorkingMemory::take(size_t at) {
  const Region region = regions_[at];
  regions_[at] = regions_[--count_];
  bytes_ -= region.capacity;
  return region;
}

void WorkingMemory::takeAll(Evicted& evicted) {
  while (count_ > 0) evicted.add(take(count_ - 1).memory);
}

void* WorkingMemory::reaperMain(void* self) {
  WorkingMemory& c = *static_cast<WorkingMemory*>(self);
  c.monitor_.lock();
  while (c.count_ > 0) {
    const int64_t now = nowNanoseconds();
    const int64_t idle = static_cast<int64_t>(c.idleMilliseconds_) * 1000000;
    int64_t oldest = c.regions_[0].lastUse;
    for (size_t i = 1; i < c.count_; ++i)
      oldest = c.regions_[i].lastUse < oldest ? c.regions_[i].lastUse : oldest;
    if (now - oldest >= idle) {
      Evicted evicted;
      for (size_t i = c.count_; i-- > 0;) {
        if (now - c.regions_[i].lastUse >= idle) evicted.add(c.take(i).memory);
      }
      c.monitor_.unlock();
      evicted.release();
      c.monitor_.lock();
      continue;
    }
    c.monitor_.waitUntil(oldest + idle);
  }
  c.reaperRunning_ = false;
  // A closing instance waits for this, under the lock, before it goes away.
  c.monitor_.notifyAll();
  c.monitor_.unlock();
  return nullptr;
}

// Called with the lock held.
bool WorkingMemory::startReaper() {
  if (reaperRunning_) return true;
  if (closing_) return false;
  reaperRunning_ = platform::startDetachedThread(reaperMain, this);
  return reaperRunning_;
}

// With 4 KiB pages a fresh piece faults in page by page, and the random
// reference reads then miss the TLB; transparent huge pages cut the faults
// 512-fold. Only the 2 MiB-aligned interior of what is used is advised, so
// nothing outside the piece is affected and no huge page is faulted in for
// a few bytes at the end; the advice is a hint, and its failure (or THP
// being off) changes nothing but speed.
void* WorkingMemory::allocateFresh(size_t bytes, size_t size) {
  if (settings_.allowAllocation != nullptr && !settings_.allowAllocation(settings_.context)) {
    return nullptr;
  }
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

// A refusal may come from limits the admission cannot see (overcommit
// turned off, other processes); with the kept pieces given back the
// allocator may find room.
void* WorkingMemory::allocateOrRetry(size_t bytes, size_t size) {
  void* memory = allocateFresh(bytes, size);
  if (memory != nullptr) return memory;
  Evicted evicted;
  monitor_.lock();
  takeAll(evicted);
  monitor_.unlock();
  if (evicted.count == 0) return nullptr;
  evicted.release();
  return allocateFresh(bytes, size);
}

// Called with the lock held, which also keeps what is weighed from changing
// under the reading: the pages in flight are asked of the system before the
// resident set is read, so a page touched in between counts twice, never
// not at all. A grant is counted before it is allocated, so that a request
// admitted next sees it.
MemoryPicture WorkingMemory::pictureLocked() {
  const uint64_t small = smallInFlight_.load();
  const uint64_t untouched = inFlight_.untouchedBytes() + small;
  const uint64_t unmapped = inFlight_.unmappedBytes() + small;
  const MemoryReading reading = read();
  limits_ = reading.limits;
  return MemoryPicture{reading.limits, reading.use, reading.room, untouched, unmapped, bytes_};
}

bool WorkingMemory::admitLocked(uint64_t bytes, Evicted& evicted, bool mayEmptyCache) {
  const MemoryAdmission admission = admitWorkingMemory(pictureLocked(), bytes);
  if (admission == MemoryAdmission::Refused) return false;
  if (admission == MemoryAdmission::GrantedOnceCacheEmptied) {
    if (!mayEmptyCache) return false;
    takeAll(evicted);
  }
  inFlight_.grant(bytes);
  return true;
}

bool WorkingMemory::reserve(uint64_t bytes) {
  if (bytes < kMinRegionBytes) {
    smallInFlight_ += bytes;
    return true;
  }
  Evicted evicted;
  monitor_.lock();
  const bool granted = admitLocked(bytes, evicted);
  monitor_.unlock();
  return granted;
}

void WorkingMemory::releaseReserved(uint64_t bytes) {
  if (bytes < kMinRegionBytes) {
    smallInFlight_ -= bytes;
    return;
  }
  monitor_.lock();
  inFlight_.release(nullptr, bytes);
  monitor_.unlock();
}

// Called with the lock held.
void WorkingMemory::handOver(uint64_t* held) {
  if (held == nullptr || *held == 0) return;
  inFlight_.release(nullptr, *held);
  *held = 0;
}

// Called with the lock held. The most recently used match, so that the
// others age out.
void* WorkingMemory::takeMatchLocked(size_t capacity) {
  size_t best = count_;
  for (size_t i = 0; i < count_; ++i) {
    if (regions_[i].capacity == capacity &&
        (best == count_ || regions_[i].lastUse > regions_[best].lastUse)) {
      best = i;
    }
  }
  if (best == count_) return nullptr;
  void* memory = take(best).memory;
  inFlight_.grant(capacity);
  inFlight_.mapped(memory, capacity);
  return memory;
}

void* WorkingMemory::takeKept(size_t bytes, uint64_t* held) {
  if (bytes < kMinRegionBytes || bytes > static_cast<size_t>(PTRDIFF_MAX)) return nullptr;
  monitor_.lock();
  void* memory = takeMatchLocked(capacityOf(bytes));
  if (memory != nullptr) handOver(held);
  monitor_.unlock();
  return memory;
}

// A granted piece once allocated: faulted in while the group's turn is held
// (so that its other processes count it), and counted as mapped, or its
// grant given back when the allocation failed.
void* WorkingMemory::settle(void* memory, size_t bytes, size_t capacity,
                            const platform::MemoryGroupTurn* turn) {
  if (memory != nullptr && turn != nullptr) turn->faultIn(memory, bytes);
  monitor_.lock();
  if (memory != nullptr) {
    inFlight_.mapped(memory, capacity);
  } else {
    inFlight_.release(nullptr, capacity);
  }
  monitor_.unlock();
  return memory;
}

void* WorkingMemory::acquire(size_t bytes, uint64_t* held, bool* fresh) {
  // No object is larger (a 32-bit host's sizes reach it): refused before the
  // cache gives anything back to make room.
  if (bytes > static_cast<size_t>(PTRDIFF_MAX)) return nullptr;
  const size_t capacity = capacityOf(bytes);
  if (bytes < kMinRegionBytes) {
    smallInFlight_ += capacity;
    void* memory = allocateOrRetry(bytes, capacity);
    // The allocator keeps pieces this small resident: never fresh pages.
    if (memory == nullptr) smallInFlight_ -= capacity;
    return memory;
  }
  monitor_.lock();
  void* kept = takeMatchLocked(capacity);
  if (kept != nullptr) {
    handOver(held);
    monitor_.unlock();
    return kept;
  }
  monitor_.unlock();
  // Other processes of the group decide after this one's memory is resident
  // (platform/memory_group.h); a reading the settings supply is no group's.
  std::optional<platform::MemoryGroupTurn> turn;
  if (settings_.readMemory == nullptr) turn.emplace();
  Evicted evicted;
  monitor_.lock();
  handOver(held);
  const bool granted = admitLocked(capacity, evicted);
  monitor_.unlock();
  if (!granted) return nullptr;
  evicted.release();
  void* memory = settle(allocateOrRetry(bytes, capacity), bytes, capacity, turn ? &*turn : nullptr);
  // Faulted in during the group's turn, its pages are touched already.
  if (memory != nullptr && fresh != nullptr) *fresh = !(turn && turn->held());
  return memory;
}

// Only within the flat bound, beside what is kept, and never by emptying
// the cache: a spare is worth less than any piece kept.
void* WorkingMemory::acquireSpare(size_t bytes) {
  const size_t capacity = capacityOf(bytes);
  if (!settings_.keepPieces || bytes < kMinRegionBytes || capacity > flatBound()) return nullptr;
  // The group's other processes must count a spare as they count any piece.
  std::optional<platform::MemoryGroupTurn> turn;
  if (settings_.readMemory == nullptr) turn.emplace();
  Evicted evicted;
  monitor_.lock();
  size_t keptBytes = 0;
  for (size_t i = 0; i < count_; ++i) keptBytes += regions_[i].large ? 0 : regions_[i].capacity;
  const bool granted = !closing_ && count_ + 1 < kMaxRegions && keptBytes + capacity <= bound() &&
                       admitLocked(capacity, evicted, false);
  monitor_.unlock();
  if (!granted) return nullptr;
  return settle(allocateFresh(bytes, capacity), bytes, capacity, turn ? &*turn : nullptr);
}

bool WorkingMemory::keeps(size_t bytes) {
  if (!settings_.keepPieces || bytes < kMinRegionBytes) return false;
  const size_t capacity = capacityOf(bytes);
  monitor_.lock();
  const size_t limit = bound();
  monitor_.unlock();
  if (capacity <= limit) return true;
  return capacity > flatBound() && capacity <= largePieceBound();
}

void WorkingMemory::giveBack(void* memory, size_t bytes) { giveBack(memory, bytes, true); }

void WorkingMemory::giveBackSpare(void* memory, size_t bytes) { giveBack(memory, bytes, false); }

void WorkingMemory::giveBack(void* memory, size_t bytes, bool mayEvict) {
  if (memory == nullptr) return;
  const size_t capacity = capacityOf(bytes);
  if (bytes < kMinRegionBytes) {
    smallInFlight_ -= capacity;
    moduleFree(memory);
    return;
  }
  // The reading for a large piece is taken before the lock: some 40 system
  // calls, against the wipe of a gigabyte.
  const bool large = capacity > flatBound();
  const bool largeFits = large && settings_.keepPieces && capacity <= largePieceBound();
  Evicted evicted;
  monitor_.lock();
  inFlight_.release(memory, capacity);
  const size_t limit = bound();
  if (!settings_.keepPieces || (large ? !largeFits : capacity > limit) || !startReaper()) {
    // Not to be kept, or nothing would ever give it back.
    evicted.add(memory);
  } else {
    // Room for one more piece: the large one alone, the others within the bound.
    for (;;) {
      size_t sameKindBytes = 0;
      for (size_t i = 0; i < count_; ++i) {
        if (regions_[i].large == large) sameKindBytes += regions_[i].capacity;
      }
      const bool full = count_ == kMaxRegions;
      if (!full && (large ? sameKindBytes == 0 : sameKindBytes + capacity <= limit)) break;
      if (!mayEvict) {
        evicted.add(memory);
        memory = nullptr;
        break;
      }
      size_t oldest = count_;
      for (size_t i = 0; i < count_; ++i) {
        if ((full || regions_[i].large == large) &&
            (oldest == count_ || regions_[i].lastUse < regions_[oldest].lastUse)) {
          oldest = i;
        }
      }
      evicted.add(take(oldest).memory);
    }
    // Keeping a piece is releasing it: the inspector sees it as it would in
    // moduleFree, before anyone can take it again.
    if (memory != nullptr) {
      inspectRelease(memory);
      regions_[count_++] = Region{memory, capacity, nowNanoseconds(), large};
      bytes_ += capacity;
    }
  }
  monitor_.unlock();
}

WorkingMemory::Hold WorkingMemory::holdFor(uint64_t bytes) {
  if (bytes > static_cast<uint64_t>(PTRDIFF_MAX)) return Hold{Outlook::Never, 0};
  if (bytes < kMinRegionBytes) return Hold{Outlook::Now, 0};
  const size_t capacity = capacityOf(static_cast<size_t>(bytes));
  Evicted evicted;
  monitor_.lock();
  for (size_t i = 0; i < count_; ++i) {
    if (regions_[i].capacity == capacity) {
      monitor_.unlock();
      return Hold{Outlook::Now, 0};  // resident already; the computation takes it
    }
  }
  const MemoryPicture picture = pictureLocked();
  Hold hold{Outlook::Never, 0};
  const MemoryAdmission admission = admitWorkingMemory(picture, capacity);
  if (admission != MemoryAdmission::Refused) {
    if (admission == MemoryAdmission::GrantedOnceCacheEmptied) takeAll(evicted);
    inFlight_.grant(capacity);
    hold = Hold{Outlook::Now, capacity};
  } else if (admittedOnceInFlightReturns(picture, inFlight_.bytes() + smallInFlight_.load(),
                                         capacity)) {
    hold.outlook = Outlook::Later;
  }
  monitor_.unlock();
  return hold;
}

WorkingMemoryCacheLimits WorkingMemory::cacheLimits() {
  const size_t large = settings_.keepPieces ? largePieceBound() : 0;
  monitor_.lock();
  const WorkingMemoryCacheLimits limits{kMinRegionBytes, bound(), large, kMaxRegions,
                                        idleMilliseconds_};
  monitor_.unlock();
  return limits;
}

WorkingMemoryCacheState WorkingMemory::state() {
  monitor_.lock();
  const WorkingMemoryCacheState state{count_, bytes_, reaperRunning_,
                                      inFlight_.bytes() + smallInFlight_.load()};
  monitor_.unlock();
  return state;
}

void WorkingMemory::setIdlePeriod(long milliseconds) {
  monitor_.lock();
  idleMilliseconds_ = milliseconds;
  monitor_.notifyAll();
  monitor_.unlock();
}

WorkingMemory& processWorkingMemory() {
  alignas(WorkingMemory) static unsigned char storage[sizeof(WorkingMemory)];
  static WorkingMemory* const instance = [] {
    WorkingMemory* created = new (storage) WorkingMemory;
    // A child forked while another thread held the lock would wait on it
    // forever; and it has no reaper, so the next piece kept starts one.
    platform::onFork([] { processWorkingMemory().monitor_.lock(); },
                     [] { processWorkingMemory().monitor_.unlock(); },
                     [] {
                       WorkingMemory& c = processWorkingMemory();
                       c.reaperRunning_ = false;
                       c.monitor_.renewInChild();
                     });
    return created;
  }();
  return *instance;
}

}  // namespace fastargon2
