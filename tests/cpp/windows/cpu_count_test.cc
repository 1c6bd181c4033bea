#include "platform/cpu_count.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <bit>
#include <cstdint>

#include "platform/windows/job_cpu_rate.h"

namespace fastargon2::platform {
namespace {

constexpr uint32_t kEnable = 0x1;
constexpr uint32_t kWeightBased = 0x2;
constexpr uint32_t kHardCap = 0x4;
constexpr uint32_t kNotify = 0x8;
constexpr uint32_t kMinMaxRate = 0x10;

// The minimum sits in the low 16 bits and the maximum in the high 16, so both must be below 65536.
uint32_t minMax(uint32_t minRate, uint32_t maxRate) { return minRate | (maxRate << 16); }

TEST(JobCpuRateQuota, OnlyCapsCount) {
  struct Row {
    uint32_t flags;
    uint32_t rateWord;
    uint32_t processors;
    uint32_t expected;
    const char* why;
  };
  // Rates are in hundredths of a percent, 10000 being the whole machine: 2500 of 16 processors is
  // 4, 2499 gives 3.998 and so 3, and 100 gives 0.16, raised to 1. An expected 0 means that no cap
  // applies.
  const Row rows[] = {
      {kEnable | kHardCap, 2500, 16, 4, "a quarter of 16"},
      {kEnable | kHardCap, 2499, 16, 3, "rounded down"},
      {kEnable | kHardCap, 100, 16, 1, "under one processor is still one"},
      {kEnable | kHardCap, 10000, 16, 16, "the whole machine"},
      {kEnable | kHardCap | kNotify, 5000, 8, 4, "notification changes nothing"},
      {kEnable | kMinMaxRate, minMax(1000, 5000), 8, 4, "the maximum rate, not the minimum"},
      {kEnable | kMinMaxRate, minMax(9000, 0), 8, 0, "no maximum is no cap"},
      {kEnable, 2500, 16, 0, "a target without the hard cap is exceeded when idle"},
      {kEnable | kWeightBased, 5, 16, 0, "a weight is a share, not a cap"},
      {kEnable | kWeightBased | kHardCap, 5, 16, 0, "a weight is never a rate"},
      {kHardCap, 2500, 16, 0, "rate control not enabled"},
      {0, 0, 16, 0, "no rate control at all"},
      {kEnable | kHardCap, 0, 16, 0, "a zero rate is out of range"},
      {kEnable | kHardCap, 10001, 16, 0, "above 100 % is out of range"},
      {kEnable | kHardCap, 5000, 1, 1, "half of one processor"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(jobCpuRateQuota(row.flags, row.rateWord, row.processors), row.expected) << row.why;
  }
}

uint32_t affinityOf(DWORD_PTR mask) {
  return static_cast<uint32_t>(std::popcount(static_cast<uint64_t>(mask)));
}

TEST(AvailableProcessorCount, FollowsTheProcessAffinity) {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &process, &system));
  ASSERT_NE(process, 0u) << "threads in several processor groups";
  const uint32_t count = availableProcessorCount();
  EXPECT_GE(count, 1u);
  // An upper bound, not equality, since a job's rate cap may lower the count further.
  EXPECT_LE(count, affinityOf(process));

  // Keeps only the lowest set bit: 1100 in binary gives 0100, one processor the process may
  // already use.
  const DWORD_PTR lowest = process & (~process + 1);
  ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), lowest));
  EXPECT_EQ(availableProcessorCount(), 1u) << "read afresh on every call";
  // Restored so that later tests in this process see the original affinity.
  ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), process));
  EXPECT_EQ(availableProcessorCount(), count);
}

}  // namespace
}  // namespace fastargon2::platform
