// The admission of fresh working memory against the process's limits, and
// the reuse cache's bound, as tables.
#include "core/memory/memory_budget.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace fastargon2 {
namespace {

using platform::kNoMemoryLimit;
using platform::MemoryLimits;
using platform::MemoryRoom;
using platform::MemoryUse;

// Widening the one before the shift keeps products such as 16 * kGiB (2^34) in 64 bits on a 32-bit
// host too.
constexpr uint64_t kMiB = uint64_t{1} << 20;
constexpr uint64_t kGiB = uint64_t{1} << 30;

// Fills the limits by position: group, address space, data segment, RAM. What a row leaves out is
// unlimited, except the RAM, which stays at 16 GiB. So limits(kNoMemoryLimit) still refuses 17
// GiB, and only a plain MemoryLimits{} has no bound at all.
MemoryLimits limits(uint64_t cgroup, uint64_t as = kNoMemoryLimit, uint64_t data = kNoMemoryLimit,
                    uint64_t ram = 16 * kGiB) {
  return MemoryLimits{cgroup, as, data, ram};
}

// Each row is one snapshot of the process and one request. The request must fit under every limit
// at once, and equality still fits: 1024 MiB of group limit less 60 resident leaves 964, so 964
// MiB is granted and 965 refused.
TEST(MemoryBudget, AdmissionTable) {
  using A = MemoryAdmission;
  struct Row {
    MemoryLimits limits;
    MemoryUse use;  // resident, address space, data
    MemoryRoom room;
    // Granted earlier but not yet in the resident set, so it is charged on top of it. With 450 MiB
    // resident under 1024, 400 untouched and 200 asked make 1050 and are refused; with 200
    // untouched the sum is 850 and passes.
    uint64_t untouched;
    // The part of earlier grants that the address-space figure does not show yet. Of 1200 MiB, 800
    // mapped and 100 unmapped leave 300, so 300 is granted and 301 refused; the 300 untouched in
    // those rows are not charged a second time here.
    uint64_t unmapped;
    // Pieces kept for reuse, already inside the use figures. They matter only when the request
    // does not fit as things stand: 1024 - 260 leaves 764, too little for 800, but giving back 200
    // makes 964. A request of 965 fails even so.
    uint64_t cached;
    uint64_t request;
    MemoryAdmission expected;
    const char* why;
  };
  // The address space is far larger than the resident set, so a row shows which figure a limit is
  // held against. A 600 MiB address-space limit is already exceeded by the 800 mapped; the
  // difference must count as no room, not wrap round to a huge unsigned number.
  const MemoryUse idle{60 * kMiB, 800 * kMiB, 100 * kMiB};
  const MemoryRoom unknown{};
  // A room is what is left now, with the process's own use already taken out, so only untouched
  // grants come off it: 700 - 200 leaves 500, too little for 600.
  const auto groupRoom = [](uint64_t bytes) { return MemoryRoom{bytes, kNoMemoryLimit}; };
  const auto available = [](uint64_t bytes) { return MemoryRoom{kNoMemoryLimit, bytes}; };
  // clang-format off
  const Row rows[] = {
      {limits(kNoMemoryLimit), idle, unknown, 0, 0, 0, 8 * kGiB, A::Granted, "no limit but RAM"},
      {limits(kNoMemoryLimit), idle, unknown, 0, 0, 0, 17 * kGiB, A::Refused, "more than the RAM"},
      {limits(1 * kGiB), idle, unknown, 0, 0, 0, 2 * kGiB, A::Refused, "more than the group may hold"},
      {limits(1 * kGiB), idle, unknown, 0, 0, 0, 600 * kMiB, A::Granted, "fits beside the process"},
      {limits(1 * kGiB), idle, unknown, 0, 0, 0, 964 * kMiB, A::Granted, "exactly the room left"},
      {limits(1 * kGiB), idle, unknown, 0, 0, 0, 965 * kMiB, A::Refused, "one MiB past the room"},
      {limits(1 * kGiB), idle, unknown, 600 * kMiB, 0, 0, 600 * kMiB, A::Refused,
       "another hash holds 600 MiB it has not touched yet"},
      {limits(1 * kGiB), {450 * kMiB, 0, 0}, unknown, 400 * kMiB, 0, 0, 200 * kMiB, A::Refused,
       "holding 450 MiB, two 200 MiB hashes granted and untouched: not a third"},
      {limits(1 * kGiB), {450 * kMiB, 0, 0}, unknown, 200 * kMiB, 0, 0, 200 * kMiB, A::Granted,
       "one untouched: a second fits"},
      {limits(1 * kGiB), {700 * kMiB, 0, 0}, unknown, 0, 0, 0, 325 * kMiB, A::Refused,
       "in flight and touched: the resident set counts it, and the rest of the process"},
      {limits(1 * kGiB), {700 * kMiB, 0, 0}, unknown, 0, 0, 0, 324 * kMiB, A::Granted,
       "just within: what is touched is not counted twice"},
      {limits(1 * kGiB), {260 * kMiB, 0, 0}, unknown, 0, 0, 200 * kMiB, 800 * kMiB,
       A::GrantedOnceCacheEmptied, "fits once the kept pieces go back"},
      {limits(1 * kGiB), {260 * kMiB, 0, 0}, unknown, 0, 0, 200 * kMiB, 965 * kMiB, A::Refused,
       "not even then"},
      {limits(1 * kGiB), idle, groupRoom(400 * kMiB), 0, 0, 0, 600 * kMiB, A::Refused,
       "another process of the group holds 560 MiB"},
      {limits(1 * kGiB), idle, groupRoom(700 * kMiB), 0, 0, 0, 600 * kMiB, A::Granted,
       "the group has the room"},
      {limits(1 * kGiB), idle, groupRoom(700 * kMiB), 200 * kMiB, 0, 0, 600 * kMiB, A::Refused,
       "the group's room, less what this process was granted and has not touched"},
      {limits(kNoMemoryLimit), idle, groupRoom(300 * kMiB), 0, 0, 0, 400 * kMiB, A::Refused,
       "an ancestor's limit leaves 300 MiB"},
      {limits(kNoMemoryLimit), idle, groupRoom(300 * kMiB), 0, 0, 200 * kMiB, 400 * kMiB,
       A::GrantedOnceCacheEmptied, "the kept pieces are in the group's use"},
      {limits(kNoMemoryLimit), idle, available(2 * kGiB), 0, 0, 0, 3 * kGiB, A::Refused,
       "16 GiB of RAM, 2 GiB of it available"},
      {limits(kNoMemoryLimit), idle, available(2 * kGiB), 1 * kGiB, 0, 0, 1536 * kMiB, A::Refused,
       "available, less the untouched"},
      {limits(kNoMemoryLimit), idle, available(2 * kGiB), 0, 0, 0, 2 * kGiB, A::Granted,
       "all that is available"},
      {limits(kNoMemoryLimit, 1200 * kMiB), idle, unknown, 0, 0, 0, 400 * kMiB, A::Granted,
       "address space: 400 of the 400 MiB not mapped yet"},
      {limits(kNoMemoryLimit, 1200 * kMiB), idle, unknown, 0, 0, 0, 401 * kMiB, A::Refused,
       "address space: one MiB more"},
      {limits(kNoMemoryLimit, 1200 * kMiB), idle, unknown, 300 * kMiB, 100 * kMiB, 0, 301 * kMiB,
       A::Refused, "address space: a grant not mapped yet counts, the untouched mapped do not"},
      {limits(kNoMemoryLimit, 1200 * kMiB), idle, unknown, 300 * kMiB, 100 * kMiB, 0, 300 * kMiB,
       A::Granted, "address space: just within"},
      {limits(kNoMemoryLimit, 1200 * kMiB), idle, unknown, 0, 0, 200 * kMiB, 500 * kMiB,
       A::GrantedOnceCacheEmptied, "address space: the kept pieces are mapped too"},
      {limits(kNoMemoryLimit, kNoMemoryLimit, 300 * kMiB), idle, unknown, 0, 0, 0, 300 * kMiB,
       A::Refused, "data segment limit"},
      {limits(kNoMemoryLimit, kNoMemoryLimit, 300 * kMiB), idle, unknown, 0, 0, 0, 200 * kMiB,
       A::Granted, "within it"},
      {limits(kNoMemoryLimit, 600 * kMiB), idle, unknown, 0, 0, 0, 1 * kMiB, A::Refused,
       "already past the address-space limit"},
      {MemoryLimits{}, MemoryUse{}, unknown, 0, 0, 0, UINT64_MAX / 2, A::Granted,
       "nothing known: no limit"},
  };
  // clang-format on
  for (const Row& row : rows) {
    // The members go in by position and the last three are plain numbers, so a change of their
    // order would still compile and show only as wrong verdicts.
    const MemoryPicture picture{row.limits,    row.use,      row.room,
                                row.untouched, row.unmapped, row.cached};
    EXPECT_EQ(admitWorkingMemory(picture, row.request), row.expected) << row.why;
  }
}

// Whether a refused request is worth waiting for: it fits once the
// process's own computations give back what they hold, touched (in the
// figures) or not (only added to them).
TEST(MemoryBudget, AdmittedOnceInFlightReturnsTable) {
  struct Row {
    MemoryUse use;
    MemoryRoom room;
    uint64_t untouched;
    uint64_t inFlight;
    uint64_t request;
    bool expected;
    const char* why;
  };
  const MemoryRoom unknown{};
  // clang-format off
  const Row rows[] = {
      {{60 * kMiB, 0, 0}, unknown, 0, 0, 2 * kGiB, false, "beyond the group's limit: never"},
      {{60 * kMiB, 0, 0}, unknown, 0, 0, 965 * kMiB, false, "nothing in flight to wait for"},
      {{460 * kMiB, 0, 0}, unknown, 0, 400 * kMiB, 900 * kMiB, true,
       "400 MiB in flight, touched: 60 + 900 fits once they are back"},
      {{460 * kMiB, 0, 0}, unknown, 0, 400 * kMiB, 965 * kMiB, false, "one MiB more does not"},
      {{260 * kMiB, 0, 0}, unknown, 200 * kMiB, 400 * kMiB, 900 * kMiB, true,
       "half of it untouched: in no figure, nothing to take off twice"},
      {{60 * kMiB, 0, 0}, MemoryRoom{300 * kMiB, kNoMemoryLimit}, 0, 0, 600 * kMiB, false,
       "another process of the group holds the room: not ours to wait for"},
      {{460 * kMiB, 0, 0}, MemoryRoom{100 * kMiB, kNoMemoryLimit}, 0, 400 * kMiB, 500 * kMiB, true,
       "the group's room grows by what this process gives back"},
      {{460 * kMiB, 0, 0}, MemoryRoom{100 * kMiB, kNoMemoryLimit}, 0, 400 * kMiB, 501 * kMiB, false,
       "and no more"},
  };
  // clang-format on
  for (const Row& row : rows) {
    const MemoryPicture picture{limits(1 * kGiB), row.use,       row.room,
                                row.untouched,    row.untouched, 0};
    EXPECT_EQ(admittedOnceInFlightReturns(picture, row.inFlight, row.request), row.expected)
        << row.why;
  }
}

// A raw hash costs its output twice (ours, then the host's Buffer); an
// encoded one its output and the string twice (ours, then the host's). What
// the host cannot hold costs 0: it is refused.
TEST(MemoryBudget, ResultBytes) {
  // The first figure bounds a raw result in bytes, the second an encoded one in characters.
  const ResultCeiling v8{uint64_t{1} << 32, (uint64_t{1} << 29) - 24};
  EXPECT_EQ(rawResultBytes(32, v8), 64u);
  // Twice 0xFFFFFFFF needs 33 bits, so the doubling has to be done in 64.
  EXPECT_EQ(rawResultBytes(0xFFFFFFFF, v8), 2 * uint64_t{0xFFFFFFFF}) << "within a 4 GiB Buffer";
  EXPECT_EQ(rawResultBytes(uint64_t{1} << 30, ResultCeiling{(uint64_t{1} << 30) - 1, 0}), 0u);
  // 16 bytes of salt in 22 characters, 32 of tag in 43, a header of at most 64.
  EXPECT_EQ(encodedResultBytes(32, 16, v8), 32 + 2 * (64 + 22 + 43));
  // The characters left for the tag are 536870912 - 24 - 64 - 22 = 536870802. Whole groups of four
  // give 402653100 bytes in 536870800 characters, two short of the ceiling, so three more bytes,
  // four characters, pass it.
  const uint64_t longestTag = ((uint64_t{1} << 29) - 24 - 64 - 22) / 4 * 3;
  EXPECT_NE(encodedResultBytes(longestTag, 16, v8), 0u);
  EXPECT_EQ(encodedResultBytes(longestTag + 3, 16, v8), 0u) << "four more characters";
  EXPECT_EQ(encodedResultBytes(0xFFFFFFFF, 16, v8), 0u) << "outputLen -1: 5.7 GB of text";
  EXPECT_EQ(encodedResultBytes(32, uint64_t{1} << 30, v8), 0u) << "a 1 GiB salt is written too";
}

// The smallest of the four limits is divided by 16 and then capped. The cap takes over from 4 GiB
// upwards: 16 GiB of RAM would give 1 GiB, but the bound stays at 256 MiB.
TEST(MemoryBudget, CacheBoundIsASixteenthOfTheTightestLimitAtMost256MiB) {
  struct Row {
    MemoryLimits limits;
    uint64_t expected;
  };
  // Each kind of limit is the tightest in some row: a 512 MiB data limit under an 8 GiB group
  // gives 32 MiB. With nothing known, the cap alone remains.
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
}  // namespace fastargon2
