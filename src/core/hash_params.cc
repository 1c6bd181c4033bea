#include "core/hash_params.h"

#include <algorithm>

#include "platform/cpu_count.h"

namespace fastargon2 {

ResultCode checkHashParams(const HashParams& params) {
  if (params.outputLen < kMinOutputLen) return ResultCode::OutputTooShort;
  // 8 x lanes wraps modulo 2^32 on purpose: a huge lane count then reports the
  // memory test or the lane test exactly as the engine's own checks would.
  const uint32_t minimumForLanes = kMinMemoryCost * params.lanes;
  if (params.memoryCost < kMinMemoryCost || params.memoryCost < minimumForLanes) {
    return ResultCode::MemoryTooLittle;
  }
  if (params.timeCost == 0) return ResultCode::TimeTooSmall;
  if (params.lanes == 0) return ResultCode::LanesTooFew;
  if (params.lanes > kMaxLanes) return ResultCode::LanesTooMany;
  if (params.threads == 0) return ResultCode::ThreadsTooFew;
  if (params.threads > kMaxThreads) return ResultCode::ThreadsTooMany;
  return ResultCode::Ok;
}

ResultCode checkTagAndSaltLengths(uint64_t tagSize, uint64_t saltSize) {
  constexpr uint64_t kMaxLength = 0xFFFFFFFF;  // lengths are 32-bit fields of H0
  if (tagSize < kMinOutputLen) return ResultCode::OutputTooShort;
  if (tagSize > kMaxLength) return ResultCode::OutputTooLong;
  if (saltSize < kMinSaltLen) return ResultCode::SaltTooShort;
  if (saltSize > kMaxLength) return ResultCode::SaltTooLong;
  return ResultCode::Ok;
}

uint32_t threadsForLanes(uint32_t lanes) {
  return lanes <= 1 ? lanes : std::min(lanes, platform::availableProcessorCount());
}

ResultCode toHashParams(const OptionValues& options, HashParams& out) {
  HashParams params;
  if (options.algorithm) params.variant = variantCode(*options.algorithm);
  if (options.version) params.version = versionNumber(*options.version);
  params.memoryCost = options.memoryCost.value_or(kDefaultMemoryCost);
  params.timeCost = options.timeCost.value_or(kDefaultTimeCost);
  params.lanes = options.parallelism.value_or(kDefaultLanes);
  params.outputLen = options.outputLen.value_or(kDefaultOutputLen);
  // Without `parallelism` the hash runs on one thread and never asks for the
  // processor count; with it, the count is read afresh on the computing thread.
  params.threads = options.parallelism ? threadsForLanes(*options.parallelism) : 1;

  const ResultCode code = checkHashParams(params);
  if (code != ResultCode::Ok) return code;
  out = params;
  return ResultCode::Ok;
}

}  // namespace fastargon2
