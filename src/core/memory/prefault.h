// Faulting a fresh piece of working memory in ahead of the fill, on other
// threads. The first pass writes each lane front to back, all lanes at
// once; on fresh pages each first write is a fault in which the kernel
// finds and zeros a page (2 MiB with huge pages), on the hashing thread.
// Helpers fault the pages in without writing (platform/pages.h), in the
// order the fill reaches them, so that the fill mostly finds them there.
// Where the fill overtakes them it faults a page in itself, as without
// them: what the piece holds is never touched.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/engine/lane_threads.h"

namespace fastargon2 {

// How many helpers pay for a fresh piece of `bytes` filled by `fillThreads`
// threads on a machine with `processors`: none for a few huge pages or when
// no processor is left beside the fill, at most kMaxPrefaultHelpers. (Where
// the system cannot fault in without writing, start() starts none.)
inline constexpr uint32_t kMaxPrefaultHelpers = 4;
uint32_t prefaultHelpersFor(size_t bytes, uint32_t fillThreads, uint32_t processors);

class Prefault {
 public:
  Prefault() = default;
  Prefault(const Prefault&) = delete;
  Prefault& operator=(const Prefault&) = delete;
  ~Prefault() { stop(); }

  // Starts up to `helpers` threads over `bytes` at `memory`, laid out as
  // `lanes` lanes one after another. Nothing when helpers is 0 or the
  // system cannot fault in without writing.
  void start(void* memory, size_t bytes, uint32_t lanes, uint32_t helpers);
  // Stops the helpers after the range each is at, and waits for them: the
  // piece may then be wiped or freed.
  void stop();
  // Bytes the helpers faulted in (for tests and benchmarks).
  uint64_t faultedBytes() const { return faulted_.load(std::memory_order_relaxed); }

 private:
  static void* helperMain(void* self);
  void work();

  uint8_t* memory_ = nullptr;
  size_t laneBytes_ = 0;
  uint32_t lanes_ = 0;
  uint64_t chunksPerLane_ = 0;
  std::atomic<uint64_t> next_{0};
  std::atomic<bool> stopping_{false};
  std::atomic<uint64_t> faulted_{0};
  bool started_ = false;
  LaneGroup group_;
};

}  // namespace fastargon2
