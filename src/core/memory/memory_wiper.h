// The wipe of working memory, off the path of the result: a computation
// hands its piece over with the key material still in it and goes on to
// deliver its tag; a thread of the module's own zeros the piece and only
// then gives it back (WorkingMemory::giveBack). Neither another computation nor
// the allocator, nor through it the system, ever sees a piece unwiped: a
// piece is reusable only once it is zero. Safe from any number of threads.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/memory/working_memory.h"

namespace fastargon2 {

// Told of a piece once it is wiped, just before it is returned, on whichever
// thread wiped it.
struct WipeNotice {
  void (*wiped)(void* context, const uint8_t* memory, size_t size) = nullptr;
  void* context = nullptr;
};

// Takes over what home.acquire(bytes) returned, key material and all,
// wipes it and gives it back to `home`. Pieces of a few megabytes and more that
// the working-memory cache would keep (home.keeps()) wait for the wiper thread, a
// bounded few at a time; other pieces, and any piece when the queue is
// full, the thread cannot start or the process is exiting, are wiped on the
// calling thread before this returns. `home` outlives the wipe.
void retireWorkingMemory(WorkingMemory& home, void* memory, size_t bytes,
                         WipeNotice notice = WipeNotice());

// Called before a piece of `bytes` is acquired from `home`: one of that size
// still waiting for its wipe on its way back there is wiped here (or, when
// the wiper is at it, awaited) and returned, so it is handed out again instead of fresh pages and
// the process holds no more pieces than it computes with. Having had to,
// the wiper makes a spare of that size for the next time (home.acquireSpare()).
void awaitWipeOfSize(WorkingMemory& home, size_t bytes);

// More than one piece waits for the wiper: it is not keeping up, and a
// computation that took a kept piece rather than wiping one of those would
// only let the queue grow (and the cache churn).
bool wiperIsBehind();

// Wipes and returns every piece handed over so far, on this thread or by
// waiting for the wiper, and waits for a spare being made (one asked for
// and not begun is not made). True when there was any piece: room an
// allocation that was refused may find now.
bool finishWorkingMemoryWipes();

}  // namespace fastargon2
