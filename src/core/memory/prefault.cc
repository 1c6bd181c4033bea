// Measured on a 15-core AVX2 virtual machine with transparent huge pages:
// faulting in fresh memory runs at 13 GB/s on one thread where the host
// still backs the pages, and at 1.1 GB/s where it gave them back (a
// process's first gigabyte, or memory freed seconds before): 1.1 s of system
// time on the hashing thread for a 1 GiB hash that computes in 0.25 s. Four
// threads fault cold pages at 3.8 GB/s, eight at 5.7 GB/s; the fill writes
// new pages at 4-7 GB/s. So up to four helpers, in chunks of a huge page.
#include "core/memory/prefault.h"

#include "platform/pages.h"

namespace fastargon2 {

namespace {

constexpr size_t kChunkBytes = platform::kHugePageBytes;
// Below this many chunks a helper costs about what it saves.
constexpr size_t kChunksPerHelper = 4;

// Set once the system has answered that it cannot: no thread is started
// for nothing after that.
std::atomic<bool> gUnsupported{false};

}  // namespace

uint32_t prefaultHelpersFor(size_t bytes, uint32_t fillThreads, uint32_t processors) {
  if (processors <= fillThreads) return 0;
  size_t helpers = bytes / kChunkBytes / kChunksPerHelper;
  if (helpers > kMaxPrefaultHelpers) helpers = kMaxPrefaultHelpers;
  if (helpers > processors - fillThreads) helpers = processors - fillThreads;
  return static_cast<uint32_t>(helpers);
}

void Prefault::start(void* memory, size_t bytes, uint32_t lanes, uint32_t helpers) {
  if (helpers == 0 || lanes == 0 || gUnsupported.load(std::memory_order_relaxed)) return;
  memory_ = static_cast<uint8_t*>(memory);
  lanes_ = lanes;
  laneBytes_ = bytes / lanes;
  chunksPerLane_ = (laneBytes_ + kChunkBytes - 1) / kChunkBytes;
  started_ = group_.start(helpers, helperMain, this) > 0;
}

void Prefault::stop() {
  if (!started_) return;
  stopping_.store(true, std::memory_order_relaxed);
  group_.join();
  started_ = false;
}

void* Prefault::helperMain(void* self) {
  static_cast<Prefault*>(self)->work();
  return nullptr;
}

// Chunk k is chunk k / lanes of lane k % lanes: every lane's front first,
// as the first pass moves through them together.
void Prefault::work() {
  const uint64_t total = chunksPerLane_ * lanes_;
  while (!stopping_.load(std::memory_order_relaxed)) {
    const uint64_t k = next_.fetch_add(1, std::memory_order_relaxed);
    if (k >= total) return;
    const uint64_t lane = k % lanes_;
    const size_t offset = static_cast<size_t>(k / lanes_) * kChunkBytes;
    const size_t length = laneBytes_ - offset < kChunkBytes ? laneBytes_ - offset : kChunkBytes;
    const platform::PrefaultResult done =
        platform::prefaultPages(memory_ + lane * laneBytes_ + offset, length);
    if (done != platform::PrefaultResult::Done) {
      // The fill faults in what is left; a system that cannot is not asked again.
      if (done == platform::PrefaultResult::Unsupported)
        gUnsupported.store(true, std::memory_order_relaxed);
      return;
    }
    faulted_.fetch_add(length, std::memory_order_relaxed);
  }
}

}  // namespace fastargon2
