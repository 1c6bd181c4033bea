// The memory-filling part of Argon2 shared by the engine and its threads:
// the shape of one computation and the filling of one segment.
#pragma once

#include <cstdint>

#include "core/engine/block.h"
#include "core/engine/block_kernel.h"
#include "core/engine/engine_settings.h"

namespace fastargon2 {

// The prehash H0 of the inputs, from which every lane's first blocks grow.
inline constexpr size_t kPrehashBytes = 64;

struct FillInstance {
  Block* memory;           // lanes x laneLength blocks, lane after lane
  uint32_t blockCount;     // m'
  uint32_t passes;         // t
  uint32_t lanes;          // p
  uint32_t laneLength;     // m' / p
  uint32_t segmentLength;  // laneLength / 4
  uint32_t variant;        // 0 d, 1 i, 2 id
  uint32_t version;        // 0x10 or 0x13
  CompressFn compress;
  const uint8_t* prehash;  // H0, 64 bytes
  bool word0Hint;          // data-dependent blocks ask the kernel for word 0 early
};

inline constexpr uint32_t kSyncPoints = 4;  // slices per pass

// Computes the first two blocks of `lane` from H0.
void fillFirstBlocks(const FillInstance& instance, uint32_t lane);

// Fills the segment of `lane` in slice `slice` of pass `pass`. Segments of
// one slice are independent; a slice needs every segment of the slices
// before it.
void fillSegment(const FillInstance& instance, uint32_t pass, uint32_t slice, uint32_t lane);

// Computes the first blocks from instance.prehash, runs every pass and
// slice over the lanes with up to `threads` threads (the calling thread
// included), within the settings' thread limits, and tells the settings'
// callback how many took part. Returns that number. The blocks are
// left as they are: the tag needs the last one of each lane, and the wipe
// of the whole piece comes after it (memory_wiper.h).
uint32_t fillMemory(const FillInstance& instance, uint32_t threads, const EngineSettings& settings);

}  // namespace fastargon2
