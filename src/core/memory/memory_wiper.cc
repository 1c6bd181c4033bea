// The wiper: one detached thread and a short queue.
//
// Why. Zeroing tens of megabytes with ordinary stores reads every line into
// the cache first and takes about an eighth of a defaults hash; done by the
// computation, it sits between the last block and the result. Here the
// computation only queues its piece, and the wiper zeros it with streaming
// stores (platform/streaming_wipe.h), which neither read the lines nor push
// the next computation's blocks out of the caches.
//
// Bounds. At most kMaxQueued pieces wait; a computation that finds the
// queue full wipes its own piece, so the memory held unwiped stays bounded
// when computations end faster than one thread can wipe. A piece waiting
// still counts as in flight for the admission (it has not been returned),
// and a computation about to take a piece of the same size, finding no
// clean one kept (or the wiper behind), wipes the waiting one itself and
// takes that: the process holds no more pieces than it computes with and
// its spare (below).
// An allocation refused while pieces wait is tried again once they are
// wiped and returned (argon2_engine.cc), so the queue never costs a refusal.
//
// Spares. Back to back, the next computation asks for its size while the
// wiper is still at the piece the last one returned, and no kept piece is
// clean: about half of the defaults hashes made so paid for a wipe. Once a
// computation has had to wipe or wait so, the wiper, with nothing queued,
// makes one spare of that size: a fresh piece (weighed by the admission like
// any, and only where the cache keeps it beside the others without giving
// any back), faulted in by its wipe, and kept. From then on the wipe of one
// piece runs while the next computation fills the other.
//
// Ends. The thread exits after kIdleMilliseconds without work and starts
// again with the next piece. At process exit a hook wipes what still waits
// on the exiting thread, then waits a moment for the piece the wiper holds,
// and wipes that too if it is not done by then (where the system ends the
// other threads before the hooks run). From then on every piece is wiped by
// whoever retires it. The module is never unloaded (platform/
// module_lifetime.h), so the thread's code stays mapped to the end. A
// child forked while the wiper was at a piece inherits the piece half
// wiped and no thread: it goes back to the queue for the child's own.
#include "core/memory/memory_wiper.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "core/memory/secure_bytes.h"
#include "core/memory/working_memory.h"
#include "platform/streaming_wipe.h"
#include "platform/threads.h"

namespace fastargon2 {

namespace {

// Below this a piece is cheaper to wipe right away than to hand over.
constexpr size_t kAsideBytes = size_t{4} << 20;
// Below this the ordinary stores win: the lines are still in the caches.
constexpr size_t kStreamingBytes = size_t{1} << 20;
constexpr size_t kMaxQueued = 8;
constexpr long kIdleMilliseconds = 2000;
// How long the exit hook waits for the wiper's piece: far longer than a
// wipe of the largest piece kept takes.
constexpr int64_t kExitWaitNanoseconds = 200 * 1000000LL;

struct Piece {
  void* memory;
  size_t bytes;
  WorkingMemory* home;
  WipeNotice notice;
};

struct Wiper {
  platform::Monitor monitor;    // woken when a piece arrives and when one is done
  Piece queue[kMaxQueued + 1];  // oldest first; one more for a forked child's
  size_t count = 0;
  Piece current{nullptr, 0, nullptr, {}};  // the piece the thread is wiping
  bool currentAwaited = false;             // by a computation that will take it
  bool running = false;
  bool exiting = false;
  bool exitHook = false;
  // The spare asked for, and the home the thread is making one for.
  WorkingMemory* spareHome = nullptr;
  size_t spareBytes = 0;
  WorkingMemory* making = nullptr;

  Piece take(size_t at) {
    const Piece piece = queue[at];
    for (size_t i = at + 1; i < count; ++i) queue[i - 1] = queue[i];
    --count;
    return piece;
  }
};

// Never destroyed: the thread may still wait on it while the process exits.
Wiper& wiper() {
  alignas(Wiper) static unsigned char storage[sizeof(Wiper)];
  static Wiper* const instance = [] {
    Wiper* created = new (storage) Wiper;
    platform::onFork([] { wiper().monitor.lock(); }, [] { wiper().monitor.unlock(); },
                     [] {
                       Wiper& w = wiper();
                       w.running = false;
                       w.spareHome = nullptr;
                       w.making = nullptr;
                       if (w.current.memory != nullptr) {
                         w.queue[w.count++] = w.current;
                         w.current = Piece{nullptr, 0, nullptr, {}};
                         w.currentAwaited = false;
                       }
                       w.monitor.renewInChild();
                     });
    return created;
  }();
  return *instance;
}

void wipeAndReturn(const Piece& piece) {
  if (piece.bytes >= kStreamingBytes) {
    platform::streamingWipe(piece.memory, piece.bytes);
  } else {
    secureWipe(piece.memory, piece.bytes);
  }
  if (piece.notice.wiped != nullptr) {
    piece.notice.wiped(piece.notice.context, static_cast<const uint8_t*>(piece.memory),
                       piece.bytes);
  }
  piece.home->giveBack(piece.memory, piece.bytes);
}

// On the wiper's thread, with nothing queued: the wipe writes every page,
// so the spare is resident and zero when kept.
void makeSpare(WorkingMemory& home, size_t bytes) {
  void* memory = home.acquireSpare(bytes);
  if (memory == nullptr) return;
  platform::streamingWipe(memory, bytes);
  home.giveBackSpare(memory, bytes);
}

void* wiperMain(void*) {
  Wiper& w = wiper();
  w.monitor.lock();
  for (;;) {
    const int64_t deadline =
        platform::monotonicNanoseconds() + static_cast<int64_t>(kIdleMilliseconds) * 1000000;
    while (w.count == 0 && w.spareHome == nullptr && platform::monotonicNanoseconds() < deadline) {
      w.monitor.waitUntil(deadline);
    }
    if (w.count == 0 && (w.spareHome == nullptr || w.exiting)) break;
    if (w.count == 0) {
      w.making = w.spareHome;
      const size_t bytes = w.spareBytes;
      w.spareHome = nullptr;
      w.monitor.unlock();
      makeSpare(*w.making, bytes);
      w.monitor.lock();
      w.making = nullptr;
      w.monitor.notifyAll();
      continue;
    }
    w.current = w.take(0);
    w.monitor.unlock();
    wipeAndReturn(w.current);
    w.monitor.lock();
    w.current = Piece{nullptr, 0, nullptr, {}};
    w.currentAwaited = false;
    w.monitor.notifyAll();
  }
  w.running = false;
  w.monitor.unlock();
  return nullptr;
}

void finishAtExit() {
  Wiper& w = wiper();
  w.monitor.lock();
  w.exiting = true;
  while (w.count > 0) {
    const Piece piece = w.take(w.count - 1);
    w.monitor.unlock();
    wipeAndReturn(piece);
    w.monitor.lock();
  }
  const int64_t deadline = platform::monotonicNanoseconds() + kExitWaitNanoseconds;
  while (w.current.memory != nullptr && platform::monotonicNanoseconds() < deadline) {
    w.monitor.waitUntil(deadline);
  }
  const Piece stuck = w.current;
  w.monitor.unlock();
  if (stuck.memory != nullptr) platform::streamingWipe(stuck.memory, stuck.bytes);
}

// Called with the lock held.
bool startWiper(Wiper& w) {
  if (w.running) return true;
  if (!w.exitHook) w.exitHook = std::atexit(finishAtExit) == 0;
  if (!w.exitHook) return false;  // nothing would wipe what waits at exit
  w.running = platform::startDetachedThread(wiperMain, nullptr);
  return w.running;
}

}  // namespace

void retireWorkingMemory(WorkingMemory& home, void* memory, size_t bytes, WipeNotice notice) {
  if (memory == nullptr) return;
  // A piece too large to be kept goes back to the allocator, which unmaps
  // it at once when the thread that allocated it frees it; freed on the
  // wiper's thread it stayed mapped (measured under an address-space limit)
  // and the next computation that needed the room was refused.
  if (bytes >= kAsideBytes && home.keeps(bytes)) {
    Wiper& w = wiper();
    w.monitor.lock();
    const bool queued = !w.exiting && w.count < kMaxQueued && startWiper(w);
    if (queued) {
      w.queue[w.count++] = Piece{memory, bytes, &home, notice};
      w.monitor.notifyAll();
    }
    w.monitor.unlock();
    if (queued) return;
  }
  wipeAndReturn(Piece{memory, bytes, &home, notice});
}

void awaitWipeOfSize(WorkingMemory& home, size_t bytes) {
  if (bytes < kAsideBytes) return;
  Wiper& w = wiper();
  w.monitor.lock();
  // Either way this computation pays for a wipe: the wiper makes a spare.
  const auto wantSpare = [&] {
    w.spareHome = &home;
    w.spareBytes = bytes;
  };
  // The most recently queued match: the others keep their turn.
  for (size_t i = w.count; i-- > 0;) {
    if (w.queue[i].bytes == bytes && w.queue[i].home == &home) {
      const Piece piece = w.take(i);
      wantSpare();
      w.monitor.unlock();
      wipeAndReturn(piece);
      return;
    }
  }
  // One computation waits for the piece the wiper holds; a second one
  // could not have it anyway.
  const void* const held = w.current.bytes == bytes && w.current.home == &home && !w.currentAwaited
                               ? w.current.memory
                               : nullptr;
  if (held != nullptr) {
    w.currentAwaited = true;
    wantSpare();
  }
  while (held != nullptr && w.current.memory == held) w.monitor.wait();
  w.monitor.unlock();
}

bool wiperIsBehind() {
  Wiper& w = wiper();
  w.monitor.lock();
  const bool behind = w.count > 1;
  w.monitor.unlock();
  return behind;
}

bool finishWorkingMemoryWipes() {
  Wiper& w = wiper();
  bool any = false;
  w.monitor.lock();
  // A spare not made yet is not made; one being made is awaited.
  w.spareHome = nullptr;
  while (w.making != nullptr) w.monitor.wait();
  while (w.count > 0) {
    const Piece piece = w.take(w.count - 1);
    any = true;
    w.monitor.unlock();
    wipeAndReturn(piece);
    w.monitor.lock();
  }
  while (w.current.memory != nullptr) {
    any = true;
    w.monitor.wait();
  }
  w.monitor.unlock();
  return any;
}

}  // namespace fastargon2
