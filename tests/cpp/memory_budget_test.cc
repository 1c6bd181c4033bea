// The admission of fresh working memory against the process's limits, and
// the reuse cache's bound, as tables.
#include "core/memory_budget.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace argon2native {
namespace {

using platform::kNoMemoryLimit;
using platform::MemoryLimits;
using platform::MemoryUse;

constexpr uint64_t kMiB = uint64_t{1} << 20;
constexpr uint64_t kGiB = uint64_t{1} << 30;

MemoryLimits limits(uint64_t cgroup, uint64_t as = kNoMemoryLimit, uint64_t data = kNoMemoryLimit,
                    uint64_t ram = 16 * kGiB) {
  return MemoryLimits{cgroup, as, data, ram};
}

TEST(MemoryBudget, AdmissionTable) {
  using A = MemoryAdmission;
  struct Row {
    MemoryLimits limits;
    MemoryUse use;  // resident, address space, data
    uint64_t inFlight;
    uint64_t cached;
    uint64_t request;
    MemoryAdmission expected;
    const char* why;
  };
  const MemoryUse idle{60 * kMiB, 800 * kMiB, 100 * kMiB};
  // clang-format off
  const Row rows[] = {
      {limits(kNoMemoryLimit), idle, 0, 0, 8 * kGiB, A::Granted, "no limit but RAM"},
      {limits(kNoMemoryLimit), idle, 0, 0, 17 * kGiB, A::Refused, "more than the RAM"},
      {limits(1 * kGiB), idle, 0, 0, 2 * kGiB, A::Refused, "more than the group may hold"},
      {limits(1 * kGiB), idle, 0, 0, 600 * kMiB, A::Granted, "fits beside the process"},
      {limits(1 * kGiB), idle, 0, 0, 964 * kMiB, A::Granted, "exactly the room left"},
      {limits(1 * kGiB), idle, 0, 0, 965 * kMiB, A::Refused, "one MiB past the room"},
      {limits(1 * kGiB), idle, 600 * kMiB, 0, 600 * kMiB, A::Refused,
       "another hash holds 600 MiB it has not touched yet"},
      {limits(1 * kGiB), {700 * kMiB, 0, 0}, 600 * kMiB, 0, 325 * kMiB, A::Refused,
       "in flight and touched: the resident set counts it, and the rest of the process"},
      {limits(1 * kGiB), {700 * kMiB, 0, 0}, 600 * kMiB, 0, 324 * kMiB, A::Granted, "just within"},
      {limits(1 * kGiB), {260 * kMiB, 0, 0}, 0, 200 * kMiB, 800 * kMiB, A::GrantedOnceCacheEmptied,
       "fits once the kept pieces go back"},
      {limits(1 * kGiB), {260 * kMiB, 0, 0}, 0, 200 * kMiB, 965 * kMiB, A::Refused,
       "not even then"},
      {limits(kNoMemoryLimit, 1200 * kMiB), idle, 0, 0, 400 * kMiB, A::Granted,
       "address space: 400 of the 400 MiB not mapped yet"},
      {limits(kNoMemoryLimit, 1200 * kMiB), idle, 0, 0, 401 * kMiB, A::Refused,
       "address space: one MiB more"},
      {limits(kNoMemoryLimit, 1200 * kMiB), idle, 0, 200 * kMiB, 500 * kMiB,
       A::GrantedOnceCacheEmptied, "address space: the kept pieces are mapped too"},
      {limits(kNoMemoryLimit, kNoMemoryLimit, 300 * kMiB), idle, 0, 0, 300 * kMiB, A::Refused,
       "data segment limit"},
      {limits(kNoMemoryLimit, kNoMemoryLimit, 300 * kMiB), idle, 0, 0, 200 * kMiB, A::Granted,
       "within it"},
      {limits(kNoMemoryLimit, 600 * kMiB), idle, 0, 0, 1 * kMiB, A::Refused,
       "already past the address-space limit"},
      {MemoryLimits{}, MemoryUse{}, 0, 0, UINT64_MAX / 2, A::Granted, "nothing known: no limit"},
  };
  // clang-format on
  for (const Row& row : rows) {
    const MemoryPicture picture{row.limits, row.use, row.inFlight, row.cached};
    EXPECT_EQ(admitWorkingMemory(picture, row.request), row.expected) << row.why;
  }
}

TEST(MemoryBudget, CacheBoundIsASixteenthOfTheTightestLimitAtMost256MiB) {
  struct Row {
    MemoryLimits limits;
    uint64_t expected;
  };
  const Row rows[] = {
      {limits(kNoMemoryLimit), 256 * kMiB},
      {limits(1 * kGiB), 64 * kMiB},
      {limits(kNoMemoryLimit, kNoMemoryLimit, kNoMemoryLimit, 2 * kGiB), 128 * kMiB},
      {limits(8 * kGiB, 2 * kGiB), 128 * kMiB},
      {limits(8 * kGiB, kNoMemoryLimit, 512 * kMiB), 32 * kMiB},
      {MemoryLimits{}, 256 * kMiB},
  };
  for (const Row& row : rows) EXPECT_EQ(workingMemoryCacheBound(row.limits), row.expected);
}

}  // namespace
}  // namespace argon2native
