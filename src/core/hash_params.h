// The validated Argon2 parameter set handed to the engine.
#pragma once

#include <cstdint>

#include "core/enumerations.h"
#include "core/option_values.h"
#include "core/result_code.h"
#include "core/rules.h"

namespace fastargon2 {

struct HashParams {
  uint32_t variant = kDefaultVariant;
  uint32_t version = kDefaultVersion;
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

// The length tests of an encoded string's fields, in their fixed order: tag
// too short, too long (past 32 bits), salt too short, too long. The writer and
// the reader both use them, so every string written reads back.
ResultCode checkTagAndSaltLengths(uint64_t tagSize, uint64_t saltSize);

// min(lanes, available processors). With at most one lane the answer is the
// lane count whatever the machine has, so the processor count (a handful of
// /proc and cgroup reads) is not asked for.
uint32_t threadsForLanes(uint32_t lanes);

// Fills defaults from the options, sets the thread count (1 without
// `parallelism`, else min(parallelism, available processors)) and runs
// checkHashParams.
ResultCode toHashParams(const OptionValues& options, HashParams& out);

}  // namespace fastargon2
