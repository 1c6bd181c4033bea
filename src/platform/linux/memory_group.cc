// The turn of a memory group is an exclusive flock() on its limit file
// (memory.max, or v1's memory.limit_in_bytes), opened read-only: every
// process that can read the group's limit can take it, and a lock belongs to
// its open file, which the kernel closes when the process ends. Each turn
// opens its own files, so the threads of one process take turns too; a turn
// not had within two seconds is gone without (see kTurnWaitNanoseconds). A
// child forked while a turn is held would keep the lock on its copies of the
// files for as long as it lives: they are closed in the child at once.
#include "platform/memory_group.h"

#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

#include "platform/linux/cgroup.h"
#include "platform/linux/cgroup_limits.h"
#include "platform/memory_limits.h"
#include "platform/pages.h"
#include "platform/threads.h"

namespace fastargon2::platform {
namespace {

// The limited groups' limit files, deepest first, as the walk finds them.
struct LimitedGroups {
  HeapString files[MemoryGroupTurn::kMaxGroups];
  size_t count = 0;
};

void collectLimited(void* context, const HeapString& directory, bool unified) {
  auto& groups = *static_cast<LimitedGroups*>(context);
  if (groups.count == MemoryGroupTurn::kMaxGroups) return;
  if (groupMemoryLimit(directory, unified) == kNoMemoryLimit) return;
  groups.files[groups.count++] = directory + (unified ? "/memory.max" : "/memory.limit_in_bytes");
}

constexpr cgroup::Controller kMemory{"memory", "", nullptr, nullptr};

// The files of the turn held now (one at a time: the locks exclude the
// process's own threads too), for a forked child to close.
std::atomic<int> heldHandles[MemoryGroupTurn::kMaxGroups];

void closeInChild() {
  for (std::atomic<int>& handle : heldHandles) {
    const int fd = handle.exchange(-1);
    if (fd >= 0) ::close(fd);
  }
}

void watchForks() {
  static const bool registered = [] {
    for (std::atomic<int>& handle : heldHandles) handle.store(-1);
    onFork(nullptr, nullptr, closeInChild);
    return true;
  }();
  (void)registered;
}

// A turn is held for one piece's weighing and faulting in, a few
// milliseconds to a few hundred for gigabytes. A holder that never lets go
// (stopped under a debugger) must not stop every other process's hashes:
// past this wait the group's turn is gone without, as if it had none.
constexpr int64_t kTurnWaitNanoseconds = int64_t{2000} * 1000000;

// Polled, as a blocking flock() cannot be bounded; from 0.1 ms up to 2 ms
// between tries, so a short turn costs little and a long one few wakeups.
bool lockWithin(int fd, int64_t budget) {
  const int64_t deadline = monotonicNanoseconds() + budget;
  long pause = 100000;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    if (monotonicNanoseconds() >= deadline) return false;
    timespec nap{0, pause};
    ::nanosleep(&nap, nullptr);
    pause = pause < 2000000 ? pause * 2 : 2000000;
  }
}

}  // namespace

MemoryGroupTurn::MemoryGroupTurn() {
  LimitedGroups groups;
  cgroup::visitGroups("/", kMemory, collectLimited, &groups);
  if (groups.count == 0) return;
  watchForks();
  for (size_t i = groups.count; i-- > 0;) {
    const int fd = ::open(groups.files[i].c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) continue;
    if (!lockWithin(fd, kTurnWaitNanoseconds)) {
      ::close(fd);
      continue;
    }
    heldHandles[count_].store(fd);
    handles_[count_++] = fd;
  }
}

MemoryGroupTurn::~MemoryGroupTurn() {
  // Innermost first, the reverse of the taking.
  while (count_ > 0) {
    --count_;
    const int fd = heldHandles[count_].exchange(-1);
    if (fd >= 0) ::close(fd);  // closing the file releases its lock
  }
}

// One write per page where the kernel cannot populate for us (before 5.14,
// or a mapping it refuses): a read and a write of the same byte, so the
// contents stay. Safe here, where nothing else writes the piece yet.
void MemoryGroupTurn::faultIn(void* start, size_t size) const {
  if (count_ == 0 || size == 0) return;
  if (prefaultPages(start, size) == PrefaultResult::Done) return;
  const long page = sysconf(_SC_PAGESIZE);
  const uintptr_t pageBytes = page > 0 ? static_cast<uintptr_t>(page) : 4096;
  const uintptr_t end = reinterpret_cast<uintptr_t>(start) + size;
  auto* bytes = static_cast<volatile unsigned char*>(start);
  const uintptr_t base = reinterpret_cast<uintptr_t>(start);
  for (uintptr_t at = base; at < end; at = (at & ~(pageBytes - 1)) + pageBytes) {
    bytes[at - base] = bytes[at - base];
  }
}

}  // namespace fastargon2::platform
