// The Argon2 engine call: input checks in their fixed order, the working
// memory, H0 and the first blocks, the fill, and the tag.
#include "core/argon2_engine.h"

#include <atomic>
#include <cstdint>
#include <cstring>

#include "core/argon2_fill.h"
#include "core/blake2b.h"
#include "core/block_kernel.h"
#include "core/engine_testing.h"
#include "core/little_endian.h"
#include "core/secure_bytes.h"
#include "core/working_memory.h"

namespace argon2native {

namespace {

constexpr uint64_t kMaxInputLength = 0xFFFFFFFFULL;

#ifdef ARGON2_NATIVE_TESTING
std::atomic<WorkingMemoryObserver> gMemoryObserver{nullptr};
#endif

// Huge pages, and a recently used piece of the same size when there is one
// (working_memory.cc).
Block* allocateWorkingMemory(size_t bytes) {
  return static_cast<Block*>(acquireWorkingMemory(bytes));
}

ResultCode checkInputs(const HashParams& params, const EngineInputs& inputs, const uint8_t* out,
                       size_t outLen) {
  if (params.outputLen < kMinOutputLen) return ResultCode::OutputTooShort;
  if (inputs.password.size > kMaxInputLength) return ResultCode::PasswordTooLong;
  if (inputs.salt.size < kMinSaltLen) return ResultCode::SaltTooShort;
  if (inputs.salt.size > kMaxInputLength) return ResultCode::SaltTooLong;
  if (inputs.secret.size > kMaxInputLength) return ResultCode::SecretTooLong;
  if (inputs.associatedData.size > kMaxInputLength) return ResultCode::AdTooLong;
  // Memory, passes, lanes and threads, in the order every caller tests them
  // (its output test has already passed above).
  const ResultCode paramsCheck = checkHashParams(params);
  if (paramsCheck != ResultCode::Ok) return paramsCheck;
  // A missing buffer counts as one of length zero.
  if (out == nullptr || outLen != params.outputLen) return ResultCode::OutputPtrMismatch;
  return ResultCode::Ok;
}

void hashPrehash(const HashParams& params, const EngineInputs& inputs, uint8_t* h0) {
  Blake2b h(kPrehashBytes);
  h.updateLe32(params.lanes);
  h.updateLe32(params.outputLen);
  h.updateLe32(params.memoryCost);  // m as given, not m'
  h.updateLe32(params.timeCost);
  h.updateLe32(params.version);
  h.updateLe32(params.variant);
  for (const ByteView& piece :
       {inputs.password, inputs.salt, inputs.secret, inputs.associatedData}) {
    h.updateLe32(static_cast<uint32_t>(piece.size));
    h.update(piece.data, piece.size);
  }
  h.final(h0);
}

// Tag = H'(T, XOR of the last block of every lane); then those blocks, the
// only ones the fill left unwiped, are wiped too.
void writeTag(const FillInstance& instance, uint8_t* out, uint32_t outLen) {
  Block final;
  Block* last = instance.memory + instance.laneLength - 1;
  std::memcpy(&final, last, sizeof final);
  for (uint32_t lane = 1; lane < instance.lanes; ++lane) {
    last += instance.laneLength;
    for (size_t i = 0; i < kBlockWords; ++i) final.v[i] ^= last->v[i];
  }
  swapWordsOnBigEndianHost(final.v, kBlockWords);  // to the block's byte form
  blake2bLong(out, outLen, final.v, sizeof final.v);
  secureWipe(&final, sizeof final);
  for (uint32_t lane = 0; lane < instance.lanes; ++lane) {
    secureWipe(instance.memory + (static_cast<size_t>(lane) + 1) * instance.laneLength - 1,
               sizeof(Block));
  }
}

// By now every block has been wiped, by the fill and by writeTag.
void releaseWorkingMemory(Block* memory, size_t bytes) {
#ifdef ARGON2_NATIVE_TESTING
  if (WorkingMemoryObserver observer = gMemoryObserver.load(std::memory_order_relaxed)) {
    observer(reinterpret_cast<const uint8_t*>(memory), bytes);
  }
#endif
  returnWorkingMemory(memory, bytes);
}

}  // namespace

ResultCode argon2Compute(const HashParams& params, const EngineInputs& inputs, uint8_t* out,
                         size_t outLen) {
  const ResultCode check = checkInputs(params, inputs, out, outLen);
  if (check != ResultCode::Ok) return check;

  // m' = 4p floor(m / 4p): at least 8p blocks, at most 2^32 - 1.
  const uint64_t quantum = static_cast<uint64_t>(kSyncPoints) * params.lanes;
  const uint64_t blockCount = params.memoryCost / quantum * quantum;
  // Bytes past the largest object (a 32-bit host's) are refused, never wrapped.
  if (blockCount > PTRDIFF_MAX / kBlockBytes) return ResultCode::MemoryAllocationError;
  const size_t bytes = static_cast<size_t>(blockCount) * kBlockBytes;
  Block* memory = allocateWorkingMemory(bytes);
  if (memory == nullptr) return ResultCode::MemoryAllocationError;

  FillInstance instance;
  instance.memory = memory;
  instance.blockCount = static_cast<uint32_t>(blockCount);
  instance.passes = params.timeCost;
  instance.lanes = params.lanes;
  instance.laneLength = static_cast<uint32_t>(blockCount / params.lanes);
  instance.segmentLength = instance.laneLength / kSyncPoints;
  instance.variant = params.variant;
  instance.version = params.version;
  instance.compress = activeCompressor();

  uint8_t h0[kPrehashBytes];
  hashPrehash(params, inputs, h0);
  instance.prehash = h0;
  fillMemory(instance, params.threads);
  secureWipe(h0, sizeof h0);
  writeTag(instance, out, params.outputLen);
  releaseWorkingMemory(memory, bytes);
  return ResultCode::Ok;
}

#ifdef ARGON2_NATIVE_TESTING
void setWorkingMemoryObserverForTesting(WorkingMemoryObserver observer) {
  gMemoryObserver.store(observer, std::memory_order_relaxed);
}
#endif

}  // namespace argon2native
