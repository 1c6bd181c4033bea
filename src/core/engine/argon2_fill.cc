// Memory filling (RFC 9106 3.2 steps 3-6, 3.3, 3.4): the first blocks of a
// lane, reference-block indexing, data-independent addresses, and the
// per-block compression call.
#include "core/engine/argon2_fill.h"

#include <cstring>

#include "core/engine/blake2b.h"
#include "core/engine/little_endian.h"
#include "core/enumerations.h"
#include "core/memory/secure_bytes.h"

namespace fastargon2 {

namespace {

// Data-independent addressing: each address block holds 128 pseudo-random
// words, G(0, G(0, input)) with the input's counter stepped per block.
class AddressStream {
 public:
  AddressStream(const FillInstance& instance, uint32_t pass, uint32_t slice, uint32_t lane)
      : compress_(instance.compress) {
    std::memset(&zero_, 0, sizeof zero_);
    std::memset(&input_, 0, sizeof input_);
    input_.v[0] = pass;
    input_.v[1] = lane;
    input_.v[2] = slice;
    input_.v[3] = instance.blockCount;
    input_.v[4] = instance.passes;
    input_.v[5] = instance.variant;
  }

  void refill() {
    ++input_.v[6];
    compress_(&zero_, &input_, &scratch_, false, nullptr);
    compress_(&zero_, &scratch_, &addresses_, false, nullptr);
  }

  uint64_t word(uint32_t index) const { return addresses_.v[index % kBlockWords]; }

 private:
  CompressFn compress_;
  Block zero_;
  Block input_;
  Block scratch_;
  Block addresses_;
};

// The position, within the reference lane, of the block that `pseudoRand`
// picks for block `index` of the segment (RFC 9106 3.4.2).
inline uint32_t referenceIndex(const FillInstance& instance, uint32_t pass, uint32_t slice,
                               uint32_t index, uint32_t pseudoRand, bool sameLane) {
  uint32_t areaSize;
  if (pass == 0) {
    if (slice == 0) {
      areaSize = index - 1;  // the lane's own blocks so far, less the previous one
    } else if (sameLane) {
      areaSize = slice * instance.segmentLength + index - 1;
    } else {
      areaSize = slice * instance.segmentLength - (index == 0 ? 1 : 0);
    }
  } else if (sameLane) {
    areaSize = instance.laneLength - instance.segmentLength + index - 1;
  } else {
    areaSize = instance.laneLength - instance.segmentLength - (index == 0 ? 1 : 0);
  }
  uint64_t relative = pseudoRand;
  relative = (relative * relative) >> 32;
  relative = areaSize - 1 - ((static_cast<uint64_t>(areaSize) * relative) >> 32);
  const uint32_t start =
      (pass != 0 && slice != kSyncPoints - 1) ? (slice + 1) * instance.segmentLength : 0;
  // start < laneLength and relative < areaSize <= laneLength: one
  // subtraction wraps it, where a division would sit on the path from
  // word 0 to the next fetch.
  const uint64_t position = start + relative;
  return static_cast<uint32_t>(position >= instance.laneLength ? position - instance.laneLength
                                                               : position);
}

// The block that `pseudoRand` picks as reference for block `index` of the
// segment of `lane`.
inline const Block* referenceBlock(const FillInstance& instance, uint32_t pass, uint32_t slice,
                                   uint32_t lane, uint32_t index, uint64_t pseudoRand) {
  const uint32_t refLane =
      (pass == 0 && slice == 0) ? lane : static_cast<uint32_t>(pseudoRand >> 32) % instance.lanes;
  const uint32_t refIndex = referenceIndex(instance, pass, slice, index,
                                           static_cast<uint32_t>(pseudoRand), refLane == lane);
  return instance.memory + static_cast<size_t>(refLane) * instance.laneLength + refIndex;
}

// Asks for every cache line of a block at once, so that its misses
// overlap instead of following each other.
inline void prefetchBlock(const Block* block) {
  const char* bytes = reinterpret_cast<const char*>(block);
#if defined(__wasm__)
  // WebAssembly has no prefetch (the builtin compiles to nothing). A load of
  // each line, its value dropped, starts the same misses; it holds up the
  // instructions behind it while it waits, so it hides less of the latency
  // than a prefetch would: 4-5% of a 64 MiB hash, nothing in the cache.
  for (size_t line = 0; line < kBlockBytes; line += 64) {
    (void)*reinterpret_cast<const volatile char*>(bytes + line);
  }
#else
  for (size_t line = 0; line < kBlockBytes; line += 64) __builtin_prefetch(bytes + line, 0, 3);
#endif
}

// Receives word 0 of the block being computed, which decides the next
// block's reference, and starts fetching that reference.
struct Lookahead : Word0Hint {
  const FillInstance* instance;
  uint32_t pass, slice, lane;
  uint32_t nextIndex;  // the block whose reference word 0 picks

  static void fetch(Word0Hint* self, uint64_t word0) {
    const auto* ahead = static_cast<Lookahead*>(self);
    if (ahead->nextIndex >= ahead->instance->segmentLength) return;
    prefetchBlock(referenceBlock(*ahead->instance, ahead->pass, ahead->slice, ahead->lane,
                                 ahead->nextIndex, word0));
  }
};

}  // namespace

// B[l][0] = H'(1024, H0 || LE32(0) || LE32(l)), B[l][1] likewise with 1.
void fillFirstBlocks(const FillInstance& instance, uint32_t lane) {
  uint8_t seed[kPrehashBytes + 8];
  std::memcpy(seed, instance.prehash, kPrehashBytes);
  for (int i = 0; i < 4; ++i) seed[kPrehashBytes + 4 + i] = static_cast<uint8_t>(lane >> (8 * i));
  for (uint8_t column = 0; column < 2; ++column) {
    seed[kPrehashBytes] = column;
    seed[kPrehashBytes + 1] = seed[kPrehashBytes + 2] = seed[kPrehashBytes + 3] = 0;
    Block* block = instance.memory + static_cast<size_t>(lane) * instance.laneLength + column;
    // H' writes the block's byte form: little-endian words.
    blake2bLong(reinterpret_cast<uint8_t*>(block->v), kBlockBytes, seed, sizeof seed);
    swapWordsOnBigEndianHost(block->v, kBlockWords);
  }
  secureWipe(seed, sizeof seed);
}

void fillSegment(const FillInstance& instance, uint32_t pass, uint32_t slice, uint32_t lane) {
  const bool dataIndependent =
      instance.variant == kArgon2i || (instance.variant == kArgon2id && pass == 0 && slice < 2);
  const bool xorInto = instance.version != kVersion10 && pass != 0;
  const CompressFn compress = instance.compress;
  // The first two blocks of every lane come from H0.
  const uint32_t first = (pass == 0 && slice == 0) ? 2 : 0;
  if (first >= instance.segmentLength) return;

  Block* const laneStart = instance.memory + static_cast<size_t>(lane) * instance.laneLength;
  uint32_t position = slice * instance.segmentLength + first;  // within the lane
  const Block* prev = laneStart + (position == 0 ? instance.laneLength - 1 : position - 1);

  auto referenceFor = [&](uint32_t i, uint64_t pseudoRand) {
    return referenceBlock(instance, pass, slice, lane, i, pseudoRand);
  };

  if (dataIndependent) {
    // The addresses do not depend on the blocks, so the next reference is
    // known, and fetched, while the current block is computed.
    AddressStream addresses(instance, pass, slice, lane);
    addresses.refill();  // the first block of a segment is 0 or 2: both in the first batch
    // Two blocks ahead: one block's compression is shorter than a fetch
    // from memory.
    const Block* ref = referenceFor(first, addresses.word(first));
    const Block* nextRef = nullptr;
    if (first + 1 < instance.segmentLength) {
      nextRef = referenceFor(first + 1, addresses.word(first + 1));
      prefetchBlock(nextRef);
    }
    for (uint32_t i = first; i < instance.segmentLength; ++i, ++position) {
      const Block* afterNext = nullptr;
      if (i + 2 < instance.segmentLength) {
        if ((i + 2) % kBlockWords == 0) addresses.refill();
        afterNext = referenceFor(i + 2, addresses.word(i + 2));
        prefetchBlock(afterNext);
      }
      Block* cur = laneStart + position;
      compress(prev, ref, cur, xorInto, nullptr);
      prev = cur;
      ref = nextRef;
      nextRef = afterNext;
    }
    return;
  }

  // The reference depends on the block just computed. The first one is
  // fetched here; each later one as soon as the kernel reports word 0 of
  // the block before it, and again here, which costs nothing if it is
  // already on its way.
  Lookahead ahead;
  ahead.notify = Lookahead::fetch;
  ahead.instance = &instance;
  ahead.pass = pass;
  ahead.slice = slice;
  ahead.lane = lane;
  Word0Hint* const hint = instance.word0Hint ? &ahead : nullptr;
  for (uint32_t i = first; i < instance.segmentLength; ++i, ++position) {
    const Block* ref = referenceFor(i, prev->v[0]);
    prefetchBlock(ref);
    Block* cur = laneStart + position;
    ahead.nextIndex = i + 1;
    compress(prev, ref, cur, xorInto, hint);
    prev = cur;
  }
}

}  // namespace fastargon2
