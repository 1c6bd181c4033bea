#include "core/hash_params.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/cpu_count.h"

// The option rows name only the fields they set; the rest stay absent.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace fastargon2 {
namespace {

TEST(HashParams, AbsentOptionsGiveTheDefaults) {
  HashParams params;
  params.threads = 99;  // must be overwritten
  ASSERT_EQ(toHashParams(OptionValues{}, params), ResultCode::Ok);
  // The variant numbers are 0 for Argon2d, 1 for Argon2i and 2 for Argon2id.
  EXPECT_EQ(params.variant, 2u);
  EXPECT_EQ(params.version, 0x13u);
  EXPECT_EQ(params.memoryCost, 19456u);
  EXPECT_EQ(params.timeCost, 2u);
  EXPECT_EQ(params.lanes, 1u);
  EXPECT_EQ(params.threads, 1u);
  EXPECT_EQ(params.outputLen, 32u);
}

TEST(HashParams, PresentOptionsAreTakenAsGiven) {
  HashParams params;
  const OptionValues options{.memoryCost = 4096,
                             .timeCost = 7,
                             .outputLen = 64,
                             .parallelism = 3,
                             .algorithm = Algorithm::Argon2i,
                             .version = Version::V0x10};
  ASSERT_EQ(toHashParams(options, params), ResultCode::Ok);
  EXPECT_EQ(params.variant, 1u);
  EXPECT_EQ(params.version, 0x10u);
  EXPECT_EQ(params.memoryCost, 4096u);
  EXPECT_EQ(params.timeCost, 7u);
  // The thread count is not asserted here, because it depends on the processors of the machine
  // running the test.
  EXPECT_EQ(params.lanes, 3u);
  EXPECT_EQ(params.outputLen, 64u);

  // The same object is used again: the version must return to 0x13, so an absent option means the
  // default and not the value left from the call before.
  ASSERT_EQ(toHashParams(OptionValues{.algorithm = Algorithm::Argon2d}, params), ResultCode::Ok);
  EXPECT_EQ(params.variant, 0u);
  EXPECT_EQ(params.version, 0x13u);
}

// Each row exercises one of the seven tests or the order between them.
TEST(HashParams, LimitsAreTestedInOrder) {
  struct Row {
    const char* name;
    OptionValues options;
    ResultCode expected;
  };
  // Memory must be at least 8 blocks for each lane, so two lanes need 16 and 15 is refused. The
  // largest lane count, 2^24 - 1, needs 8 x 16777215 = 134217720. One lane more needs 134217728,
  // and with the default 19456 the memory test fails before the lane count is judged.
  const Row rows[] = {
      {"output 3", {.outputLen = 3}, ResultCode::OutputTooShort},
      {"output 4", {.outputLen = 4}, ResultCode::Ok},
      {"output 3 before time 0", {.timeCost = 0, .outputLen = 3}, ResultCode::OutputTooShort},
      {"memory 7", {.memoryCost = 7}, ResultCode::MemoryTooLittle},
      {"memory 8, one lane", {.memoryCost = 8}, ResultCode::Ok},
      {"memory 15, two lanes", {.memoryCost = 15, .parallelism = 2}, ResultCode::MemoryTooLittle},
      {"memory 16, two lanes", {.memoryCost = 16, .parallelism = 2}, ResultCode::Ok},
      {"memory 7 before time 0", {.memoryCost = 7, .timeCost = 0}, ResultCode::MemoryTooLittle},
      {"time 0", {.timeCost = 0}, ResultCode::TimeTooSmall},
      {"lanes 0", {.parallelism = 0}, ResultCode::LanesTooFew},
      {"memory 7 before lanes 0", {.memoryCost = 7, .parallelism = 0}, ResultCode::MemoryTooLittle},
      {"time 0 before lanes 0", {.timeCost = 0, .parallelism = 0}, ResultCode::TimeTooSmall},
      {"most lanes", {.memoryCost = 134217720, .parallelism = 16777215}, ResultCode::Ok},
      {"lanes 2^24, default memory", {.parallelism = 16777216}, ResultCode::MemoryTooLittle},
      {"lanes 2^24, enough memory",
       {.memoryCost = 134217728, .parallelism = 16777216},
       ResultCode::LanesTooMany},
      // 8 x 2^29 is 0 modulo 2^32, so the memory test passes and the lane test decides...
      {"lanes 2^29, memory 8",
       {.memoryCost = 8, .parallelism = 536870912},
       ResultCode::LanesTooMany},
      {"lanes 2^29, memory max",
       {.memoryCost = 0xFFFFFFFF, .parallelism = 536870912},
       ResultCode::LanesTooMany},
      // ...unless the time test, which comes first, fails.
      {"lanes 2^29, time 0",
       {.memoryCost = 8, .timeCost = 0, .parallelism = 536870912},
       ResultCode::TimeTooSmall},
  };
  for (const Row& row : rows) {
    HashParams params;
    EXPECT_EQ(toHashParams(row.options, params), row.expected) << row.name;
  }
}

TEST(HashParams, ThreadTestsComeLastAndCheckHashParamsMatchesTheOrder) {
  struct Row {
    const char* name;
    uint32_t lanes, threads, timeCost;
    ResultCode expected;
  };
  // Threads have the same upper limit as lanes, 2^24 - 1. The Ok row has far more threads than its
  // 4 lanes, so the check does not compare the two.
  const Row rows[] = {
      {"threads 0", 4, 0, 1, ResultCode::ThreadsTooFew},
      {"threads 2^24", 4, 16777216, 1, ResultCode::ThreadsTooMany},
      {"threads 2^24 - 1", 4, 16777215, 1, ResultCode::Ok},
      {"lanes 0 before threads 0", 0, 0, 1, ResultCode::LanesTooFew},
      {"time 0 before threads 0", 4, 0, 0, ResultCode::TimeTooSmall},
  };
  for (const Row& row : rows) {
    HashParams params;
    // Well above the 8 x 4 = 32 blocks that four lanes need, so the memory test cannot hide the
    // later ones.
    params.memoryCost = 1024;
    params.lanes = row.lanes;
    params.threads = row.threads;
    params.timeCost = row.timeCost;
    EXPECT_EQ(checkHashParams(params), row.expected) << row.name;
  }
}

TEST(HashParams, ThreadsAreParallelismCappedByTheProcessorCount) {
  const uint32_t processors = platform::availableProcessorCount();
  // The largest values are there to exceed the processor count of ordinary machines. With 8
  // processors, 4 lanes get 4 threads and 64 lanes get 8.
  for (const uint32_t parallelism : {1u, 2u, 4u, 64u, 100000u}) {
    HashParams params;
    // The least memory these lanes allow. The default of 19456 covers only 19456 / 8 = 2432 lanes,
    // so 100000 would be refused.
    const OptionValues options{.memoryCost = 8 * parallelism, .parallelism = parallelism};
    ASSERT_EQ(toHashParams(options, params), ResultCode::Ok) << parallelism;
    EXPECT_EQ(params.lanes, parallelism);
    EXPECT_EQ(params.threads, std::min(parallelism, processors)) << parallelism;
  }
}

}  // namespace
}  // namespace fastargon2
