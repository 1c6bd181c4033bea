// The Argon2 engine call: input checks in their fixed order, the working
// memory, H0 and the first blocks, the fill, and the tag.
#include "core/engine/argon2_engine.h"

#include <atomic>
#include <cstdint>
#include <cstring>

#include "core/engine/argon2_fill.h"
#include "core/engine/blake2b.h"
#include "core/engine/block_kernel.h"
#include "core/engine/little_endian.h"
#include "core/memory/memory_wiper.h"
#include "core/memory/prefault.h"
#include "core/memory/secure_bytes.h"
#include "core/memory/stack_wipe.h"
#include "core/memory/working_memory.h"
#include "platform/cpu_count.h"

namespace fastargon2 {

namespace {

constexpr uint64_t kMaxInputLength = 0xFFFFFFFFULL;
// Measured on Zen 4 (32 MiB of L3), hint against none, Argon2d and
// Argon2id: 1.11-1.12x the time at 1 MiB, 1.02-1.09x at 4.75 and 9.5 MiB,
// even at 14 and 19 MiB, 0.93-0.99x at 64 MiB and 0.87-0.90x at 256 MiB.
constexpr size_t kWord0HintMinBytes = size_t{32} << 20;

// The early word 0 costs the AVX-512 kernel some of its parallelism (about
// 8% of a block in L1); it pays only where the next reference is a miss to
// memory, in pieces larger than a last-level cache.
bool word0HintPays(Word0HintUse hint, CompressFn compress, size_t bytes) {
  if (hint != Word0HintUse::BySize) return hint == Word0HintUse::Always;
  // Only the AVX-512 kernel gives up parallelism for it (its four column
  // groups then run as one and three); the others compute in the same order
  // either way and pay just the call.
  static const CompressFn wide = blockKernelFunction(BlockKernel::Avx512);
  return compress != wide || bytes >= kWord0HintMinBytes;
}

// Huge pages, and a recently used piece of the same size when there is one
// (working_memory.cc): a kept one first while the wiper keeps up, else the
// one still waiting for its wipe (memory_wiper.h), which this thread then
// wipes or waits for. Pieces waiting for their wipe are room that neither
// the admission nor the allocator sees yet: a refusal is tried once more
// after they are returned. `held`: the room held for this computation
// (WorkingMemory::holdFor). `fresh`: the pages were never touched.
Block* allocateWorkingMemory(WorkingMemory& home, size_t bytes, uint64_t* held, bool& fresh) {
  fresh = false;
  void* memory = wiperIsBehind() ? nullptr : home.takeKept(bytes, held);
  if (memory != nullptr) return static_cast<Block*>(memory);
  awaitWipeOfSize(home, bytes);
  memory = home.acquire(bytes, held, &fresh);
  if (memory == nullptr && finishWorkingMemoryWipes()) memory = home.acquire(bytes, held, &fresh);
  return static_cast<Block*>(memory);
}

// Threads filling lanes in this process now, over every computation. A
// fresh piece gets helpers only while its computation is the only one: with
// others filling (a pool hashing at once) the processors are taken, and
// helpers measured slower there (the pieces come from the cache anyway).
std::atomic<uint32_t> gFillThreads{0};

struct Filling {
  explicit Filling(uint32_t count) : threads(count) { gFillThreads += threads; }
  ~Filling() { gFillThreads -= threads; }
  const uint32_t threads;
};

uint32_t prefaultHelpers(const EngineSettings& settings, size_t bytes, const Filling& mine) {
  if (settings.prefaultHelpers >= 0) return static_cast<uint32_t>(settings.prefaultHelpers);
  if (settings.threadStartLimit >= 0 || gFillThreads.load() > mine.threads) return 0;
  // The processor count reads files: only for a piece that may get helpers.
  if (prefaultHelpersFor(bytes, 0, kMaxPrefaultHelpers + 1) == 0) return 0;
  return prefaultHelpersFor(bytes, mine.threads, platform::availableProcessorCount());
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

// Tag = H'(T, XOR of the last block of every lane).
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
}

// The whole computation, in a frame of its own for argon2Compute to wipe under.
[[gnu::noinline]] ResultCode compute(const HashParams& params, const EngineInputs& inputs,
                                     uint8_t* out, size_t outLen, const EngineSettings& settings) {
  const ResultCode check = checkInputs(params, inputs, out, outLen);
  if (check != ResultCode::Ok) return check;

  const uint64_t byteCount = workingMemoryBytes(params);
  if (byteCount == 0) return ResultCode::MemoryAllocationError;
  const size_t bytes = static_cast<size_t>(byteCount);
  const uint64_t blockCount = byteCount / kBlockBytes;
  WorkingMemory& home = workingMemoryOf(settings);
  bool fresh = false;
  Block* memory = allocateWorkingMemory(home, bytes, settings.heldMemory, fresh);
  if (memory == nullptr) return ResultCode::MemoryAllocationError;
  const Filling filling(params.threads < params.lanes ? params.threads : params.lanes);
  Prefault prefault;
  if (fresh) prefault.start(memory, bytes, params.lanes, prefaultHelpers(settings, bytes, filling));

  FillInstance instance;
  instance.memory = memory;
  instance.blockCount = static_cast<uint32_t>(blockCount);
  instance.passes = params.timeCost;
  instance.lanes = params.lanes;
  instance.laneLength = static_cast<uint32_t>(blockCount / params.lanes);
  instance.segmentLength = instance.laneLength / kSyncPoints;
  instance.variant = params.variant;
  instance.version = params.version;
  instance.compress = settings.compress != nullptr ? settings.compress : activeCompressor();
  instance.word0Hint = word0HintPays(settings.word0Hint, instance.compress, bytes);

  uint8_t h0[kPrehashBytes];
  hashPrehash(params, inputs, h0);
  instance.prehash = h0;
  fillMemory(instance, params.threads, settings);
  prefault.stop();
  secureWipe(h0, sizeof h0);
  writeTag(instance, out, params.outputLen);
  // Every block still holds what the password made of it: the wiper zeros
  // the piece before anyone else may have it, while the tag goes back.
  retireWorkingMemory(home, memory, bytes, WipeNotice{settings.wiped, settings.context});
  return ResultCode::Ok;
}

}  // namespace

uint64_t workingMemoryBytes(const HashParams& params) {
  // m' = 4p floor(m / 4p): at least 8p blocks, at most 2^32 - 1.
  const uint64_t quantum = static_cast<uint64_t>(kSyncPoints) * params.lanes;
  if (quantum == 0) return 0;
  const uint64_t blockCount = params.memoryCost / quantum * quantum;
  // Bytes past the largest object are refused, never wrapped.
  if (blockCount > PTRDIFF_MAX / kBlockBytes) return 0;
  return blockCount * kBlockBytes;
}

ResultCode argon2Compute(const HashParams& params, const EngineInputs& inputs, uint8_t* out,
                         size_t outLen, const EngineSettings& settings) {
  const ResultCode code = compute(params, inputs, out, outLen, settings);
  // The lane threads wipe theirs as they finish (argon2_threads.cc).
  wipeStackBelow();
  return code;
}

}  // namespace fastargon2
