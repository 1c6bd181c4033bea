// Working memory of the Argon2 engine: one piece per computation, through
// the module allocator, handed back all zero. Recently returned pieces of a
// few megabytes and more are kept for a moment and handed out again, so
// that a service hashing with the same parameters over and over does not
// fault in and zero fresh pages on every hash. What is kept is bounded
// (cacheLimits(); one piece beyond the bound while the memory left allows
// it) and given back to the system once it has gone unused for the idle
// period. Every fresh piece of a few megabytes and more, and every
// large result (reserve()), is first weighed against the memory the
// process may hold (memory_budget.h) and refused at once when it does not
// fit; a fresh piece is weighed and faulted in during its memory group's
// turn (platform/memory_group.h), so that the group's other processes count
// it. A computation not started yet may have its room held (holdFor()) and
// hand it to its piece. Safe to call from any number of threads.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/engine/engine_settings.h"
#include "core/memory/in_flight_memory.h"
#include "core/memory/memory_budget.h"
#include "platform/memory_limits.h"
#include "platform/threads.h"

namespace fastargon2::platform {
class MemoryGroupTurn;
}  // namespace fastargon2::platform

namespace fastargon2 {

// What the admission weighs against: the limits, the process's use and the
// room left, as the operating system reports them.
struct MemoryReading {
  platform::MemoryLimits limits;
  platform::MemoryUse use;
  platform::MemoryRoom room;
};

struct WorkingMemorySettings {
  // false: every piece goes straight back to the allocator.
  bool keepPieces = true;
  // A kept piece unused this long is given back.
  long idleMilliseconds = 5000;
  // nullptr: the system's figures, read afresh for every admission.
  MemoryReading (*readMemory)(void* context) = nullptr;
  // Asked before every fresh allocation; false refuses it as a refusing
  // allocator would. nullptr: every allocation is tried.
  bool (*allowAllocation)(void* context) = nullptr;
  void* context = nullptr;  // handed to both callbacks
};

struct WorkingMemoryCacheLimits {
  size_t minRegionBytes;  // smaller pieces go straight back to the allocator
  size_t maxBytes;        // kept in all, and the largest piece that is kept, but:
  // One piece larger than the flat bound (256 MiB) is kept beside them
  // while it is within a quarter of the tightest memory limit and the room
  // left (to the group, the machine and under every limit) is at least its
  // size: the largest such piece as the system reports now, or 0.
  size_t largePieceBytes;
  size_t maxRegions;      // pieces kept at once
  long idleMilliseconds;  // a piece unused this long is given back
};

struct WorkingMemoryCacheState {
  size_t regions;          // pieces kept
  size_t bytes;            // their sizes added up
  bool reaperRunning;      // the thread that gives idle pieces back
  uint64_t inFlightBytes;  // handed out or reserved, and not yet given back
};

class WorkingMemory {
 public:
  static constexpr size_t kMaxRegions = 8;
  // Pieces below this are neither kept nor weighed.
  static constexpr size_t kMinWeighedBytes = size_t{4} << 20;
  static constexpr bool weighs(uint64_t bytes) { return bytes >= kMinWeighedBytes; }

  explicit WorkingMemory(const WorkingMemorySettings& settings = WorkingMemorySettings());
  // Gives back every kept piece and waits for the reaper to exit. Every
  // piece handed out must be back by then (finishWorkingMemoryWipes()).
  ~WorkingMemory();
  WorkingMemory(const WorkingMemory&) = delete;
  WorkingMemory& operator=(const WorkingMemory&) = delete;

  // At least `bytes` bytes aligned for blocks, or nullptr when refused. A
  // piece handed out again is all zero; a fresh one holds whatever the
  // allocator gave, and sets *fresh when it is a piece of its own whose
  // pages may not be touched yet.
  // `held`, when given, is what holdFor(bytes) held for the caller: handed
  // over (and set to 0) under the same lock as the piece is granted.
  void* acquire(size_t bytes, uint64_t* held = nullptr, bool* fresh = nullptr);
  // A kept piece for `bytes`, or nullptr when none is kept; never allocates.
  // `held` as for acquire(), handed over only when a piece is taken.
  void* takeKept(size_t bytes, uint64_t* held = nullptr);
  // Whether a piece of `bytes` given back now would be kept (reads the
  // system's memory figures for one larger than the flat bound).
  bool keeps(size_t bytes);
  // A fresh piece for `bytes` that giveBack() can keep beside what is kept
  // now without giving any of it back, when the admission grants it without
  // emptying the cache; nullptr otherwise. Its bytes are whatever the
  // allocator gave: it must be wiped before it is given back
  // (giveBackSpare()).
  void* acquireSpare(size_t bytes);
  // Gives back what acquire(bytes) returned. Every byte must already be
  // zero: keeping the piece is a release like handing it to the allocator,
  // and is shown to the module allocator's release inspector as one.
  void giveBack(void* memory, size_t bytes);
  // giveBack() for a spare: kept only where that gives no kept piece back.
  void giveBackSpare(void* memory, size_t bytes);

  // Weighs `bytes` that a computation will hold beside its working memory
  // (its result) as a fresh piece is weighed, and counts them in flight until
  // releaseReserved(bytes). false: refused, nothing counted.
  bool reserve(uint64_t bytes);
  void releaseReserved(uint64_t bytes);

  // Where a computation that will ask for `bytes` of working memory stands
  // before it starts. Now: they fit, and are held (counted in flight as a
  // reservation of `held` bytes, 0 for a piece too small to weigh or one the
  // cache holds) until releaseReserved(held). Later: they do not fit, but
  // would once the memory this process's computations hold is given back.
  // Never: not even then.
  enum class Outlook : uint8_t { Now, Later, Never };
  struct Hold {
    Outlook outlook;
    uint64_t held;
  };
  Hold holdFor(uint64_t bytes);

  WorkingMemoryCacheLimits cacheLimits();
  WorkingMemoryCacheState state();
  // From now on; a waiting reaper takes the new period at once.
  void setIdlePeriod(long milliseconds);

 private:
  struct Region {
    void* memory;
    size_t capacity;
    int64_t lastUse;  // monotonic nanoseconds
    bool large;       // above the flat bound
  };
  struct Evicted;

  friend WorkingMemory& processWorkingMemory();
  static void* reaperMain(void* self);
  MemoryReading read() const;
  size_t bound() const;
  Region take(size_t at);
  void takeAll(Evicted& evicted);
  bool startReaper();
  void* allocateFresh(size_t bytes, size_t size);
  void* allocateOrRetry(size_t bytes, size_t size);
  MemoryPicture pictureLocked();
  void handOver(uint64_t* held);
  bool admitLocked(uint64_t bytes, Evicted& evicted, bool mayEmptyCache = true);
  void giveBack(void* memory, size_t bytes, bool mayEvict);
  size_t largePieceBound() const;
  void* takeMatchLocked(size_t capacity);
  void* settle(void* memory, size_t bytes, size_t capacity, const platform::MemoryGroupTurn* turn);

  const WorkingMemorySettings settings_;
  platform::Monitor monitor_;  // woken when the idle period changes and when the reaper exits
  Region regions_[kMaxRegions];
  size_t count_ = 0;
  size_t bytes_ = 0;
  bool reaperRunning_ = false;
  bool closing_ = false;
  long idleMilliseconds_;
  platform::MemoryLimits limits_;           // as last read; they bound what is kept
  InFlightMemory inFlight_;                 // pieces and reservations, by capacity
  std::atomic<uint64_t> smallInFlight_{0};  // pieces too small to weigh, and reservations
};

// The process's own, with the default settings; never destroyed (its reaper
// may still wait while the process exits). A child forked while another
// thread held its lock gets it unlocked, and no reaper.
WorkingMemory& processWorkingMemory();

// The working memory a computation with these settings takes from.
inline WorkingMemory& workingMemoryOf(const EngineSettings& settings) {
  return settings.memory != nullptr ? *settings.memory : processWorkingMemory();
}

}  // namespace fastargon2
