// The validated Argon2 parameter set handed to the engine.
#pragma once

#include <cstdint>

#include "core/enumerations.h"
#include "core/option_values.h"
#include "core/result_code.h"

namespace argon2native {

inline constexpr uint32_t kDefaultMemoryCost = 19456;  // KiB
inline constexpr uint32_t kDefaultTimeCost = 2;
inline constexpr uint32_t kDefaultLanes = 1;
inline constexpr uint32_t kDefaultOutputLen = 32;
inline constexpr uint32_t kMinOutputLen = 4;
inline constexpr uint32_t kMinMemoryCost = 8;
inline constexpr uint32_t kMaxLanes = 0xFFFFFF;
inline constexpr uint32_t kMaxThreads = 0xFFFFFF;
inline constexpr uint32_t kMinSaltLen = 8;

struct HashParams {
  uint32_t variant = kArgon2id;
  uint32_t version = kVersion13;
  uint32_t memoryCost = kDefaultMemoryCost;
  uint32_t timeCost = kDefaultTimeCost;
  uint32_t lanes = kDefaultLanes;
  uint32_t threads = 1;  // how many threads may fill lanes; never changes the tag
  uint32_t outputLen = kDefaultOutputLen;
};

// The parameter tests shared by hashing, the writer and verification, in
// their fixed order: output, memory (8 x lanes formed modulo 2^32), time,
// lanes, threads. Returns the first failing code or Ok.
ResultCode checkHashParams(const HashParams& params);

// min(lanes, available processors). With at most one lane the answer is the
// lane count whatever the machine has, so the processor count (a handful of
// /proc and cgroup reads) is not asked for.
uint32_t threadsForLanes(uint32_t lanes);

// Fills defaults from the options, sets the thread count (1 without
// `parallelism`, else min(parallelism, available processors)) and runs
// checkHashParams.
ResultCode toHashParams(const OptionValues& options, HashParams& out);

}  // namespace argon2native
