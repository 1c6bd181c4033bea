// The working-memory cache: a piece handed out again is the one returned,
// all zero and as large as asked; the known answers hold from warm pieces,
// on several threads at once; the cache never grows past its bound; idle
// pieces go back; a refused allocation is still an allocation error; fresh
// pieces are weighed against the memory limits with what is in flight and
// kept counted in. In a wipe-check build, a piece is shown to the release
// observer as it is kept.
#include "core/working_memory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/argon2_engine.h"
#include "core/engine_testing.h"
#include "core/memory_testing.h"
#include "core/memory_wiper.h"
#include "core/secure_bytes.h"
#include "core/working_memory_testing.h"
#include "platform/pages.h"
#include "support/allocator_may_return_null.h"  // the refusal test
#include "support/known_answer_inputs.h"
#include "support/test_support.h"

namespace argon2native {
namespace {

using testing::inputsOf;
using testing::knownAnswers;
using testing::paramsOf;
using testing::toHex;
using testing::VectorCase;

constexpr size_t kMiB = size_t{1} << 20;

// Zero when the first byte is and every byte equals the one after it.
bool allZero(const void* memory, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(memory);
  return size == 0 || (bytes[0] == 0 && std::memcmp(bytes, bytes + 1, size - 1) == 0);
}

// The engine's use of a piece: every byte written, then every byte wiped.
void useAndWipe(void* memory, size_t size) {
  std::memset(memory, 0x5c, size);
  secureWipe(memory, size);
}

// The piece is back in the cache, or the allocator, once its wipe is done.
std::string tagHex(const VectorCase& v) {
  std::vector<uint8_t> out(v.outputLen);
  const ResultCode rc =
      argon2Compute(paramsOf(v, v.parallelism), inputsOf(v), out.data(), out.size());
  finishWorkingMemoryWipes();
  return rc == ResultCode::Ok ? toHex(out) : "error " + std::to_string(static_cast<int>(rc));
}

size_t workingBytes(const VectorCase& v) {
  const uint64_t quantum = 4ULL * v.parallelism;
  return static_cast<size_t>(v.memoryCost / quantum * quantum) * 1024;
}

// The known answers whose working memory is large enough to be kept.
std::vector<const VectorCase*> keptCases() {
  std::vector<const VectorCase*> cases;
  for (const VectorCase& v : knownAnswers()) {
    if (workingBytes(v) >= workingMemoryCacheLimits().minRegionBytes) cases.push_back(&v);
  }
  return cases;
}

const uint8_t* gLastReleased = nullptr;

// Every test starts from an empty cache whose pieces never fall idle, and
// leaves the built-in behaviour behind.
class WorkingMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    finishWorkingMemoryWipes();
    setWorkingMemoryIdlePeriodForTesting(60000);
    setWorkingMemoryCacheForTesting(false);
    setWorkingMemoryCacheForTesting(true);
    setThreadingThresholdForTesting(0);
  }
  void TearDown() override {
    finishWorkingMemoryWipes();
    setMemoryPictureForTesting(nullptr, nullptr);
    refuseWorkingMemoryAllocationsForTesting(0);
    setWorkingMemoryObserverForTesting(nullptr);
    setThreadingThresholdForTesting(-1);
    setWorkingMemoryCacheForTesting(false);
    setWorkingMemoryCacheForTesting(true);
    setWorkingMemoryIdlePeriodForTesting(-1);
  }
};

TEST_F(WorkingMemory, ReturnedPieceComesBackZeroedAndLargeEnough) {
  const WorkingMemoryCacheLimits limits = workingMemoryCacheLimits();
  struct Row {
    size_t bytes;
    bool kept;
  };
  // clang-format off
  const Row rows[] = {
      {limits.minRegionBytes - 1024, false},
      {limits.minRegionBytes,        true},
      {19456 * 1024,                 true},   // the defaults
      {19456 * 1024 + 3 * 1024,      true},   // another size within the same huge page
      {64 * kMiB,                    true},
      {limits.maxBytes + 1024,       false},
  };
  // clang-format on
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.bytes) + " bytes");
    void* first = acquireWorkingMemory(row.bytes);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 64, 0u);
    // A piece too large to keep is left untouched: its size is all that counts.
    if (row.kept) useAndWipe(first, row.bytes);
    returnWorkingMemory(first, row.bytes);
    EXPECT_EQ(workingMemoryCacheStateForTesting().regions, row.kept ? 1u : 0u);

    void* second = acquireWorkingMemory(row.bytes);
    ASSERT_NE(second, nullptr);
    if (row.kept) {
      EXPECT_EQ(second, first) << "the kept piece was not handed out again";
      EXPECT_TRUE(allZero(second, row.bytes));
    }
    EXPECT_EQ(workingMemoryCacheStateForTesting().regions, 0u);
    // Held pieces are never handed out twice.
    void* third = acquireWorkingMemory(row.bytes);
    ASSERT_NE(third, nullptr);
    EXPECT_NE(third, second);
    if (row.kept) {
      useAndWipe(second, row.bytes);  // every byte asked for is writable
      useAndWipe(third, row.bytes);
    }
    returnWorkingMemory(second, row.bytes);
    returnWorkingMemory(third, row.bytes);
    setWorkingMemoryCacheForTesting(false);
    setWorkingMemoryCacheForTesting(true);
  }
  // Sizes in different huge pages never share a piece.
  void* small = acquireWorkingMemory(8 * kMiB);
  returnWorkingMemory(small, 8 * kMiB);
  void* larger = acquireWorkingMemory(8 * kMiB + 2 * kMiB);
  EXPECT_NE(larger, small);
  returnWorkingMemory(larger, 10 * kMiB);
}

// Every known answer, large and small, computed twice in a row on a cache
// that already holds pieces of every kept size: the second computation of a
// kept size runs on the piece the first one returned.
TEST_F(WorkingMemory, KnownAnswersHoldOnWarmPieces) {
  ASSERT_FALSE(keptCases().empty());
  setWorkingMemoryObserverForTesting([](const uint8_t* memory, size_t) { gLastReleased = memory; });
  for (const VectorCase* v : keptCases()) ASSERT_EQ(tagHex(*v), toHex(v->tag)) << v->label;
  EXPECT_GT(workingMemoryCacheStateForTesting().regions, 0u);
  for (const VectorCase& v : knownAnswers()) {
    const bool kept = workingBytes(v) >= workingMemoryCacheLimits().minRegionBytes;
    EXPECT_EQ(tagHex(v), toHex(v.tag)) << v.label;
    const uint8_t* first = gLastReleased;
    EXPECT_EQ(tagHex(v), toHex(v.tag)) << v.label << ", again";
    if (kept) {
      EXPECT_EQ(gLastReleased, first) << v.label << ": a fresh piece instead of the kept one";
    }
  }
}

TEST_F(WorkingMemory, HashesOnSeveralThreadsShareTheCache) {
  const std::vector<const VectorCase*> cases = keptCases();
  ASSERT_FALSE(cases.empty());
  setWorkingMemoryIdlePeriodForTesting(1);  // the reaper runs alongside
  std::vector<std::thread> threads;
  std::vector<int> wrong(6, 0);
  for (size_t t = 0; t < wrong.size(); ++t) {
    threads.emplace_back([&, t] {
      for (size_t round = 0; round < 6; ++round) {
        const VectorCase& v = *cases[(t + round) % cases.size()];
        if (tagHex(v) != toHex(v.tag)) ++wrong[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (size_t t = 0; t < wrong.size(); ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

// Returns of many sizes, one at a time and many at once, more pieces and
// more bytes than the bound allows: the cache stays within it, keeps the
// most recent piece, and never keeps one larger than the bound. The pieces
// stay untouched (fresh pages read as zero): only the bookkeeping is tested,
// and the next test starts from an empty cache.
TEST_F(WorkingMemory, NeverGrowsPastItsBound) {
  const WorkingMemoryCacheLimits limits = workingMemoryCacheLimits();
  auto expectWithinBound = [&](const std::string& when) {
    const WorkingMemoryCacheState state = workingMemoryCacheStateForTesting();
    EXPECT_LE(state.regions, limits.maxRegions) << when;
    EXPECT_LE(state.bytes, limits.maxBytes) << when;
  };
  for (size_t bytes = limits.minRegionBytes; bytes <= limits.maxBytes + 8 * kMiB;
       bytes += 12 * kMiB + 1024) {
    void* memory = acquireWorkingMemory(bytes);
    ASSERT_NE(memory, nullptr);
    returnWorkingMemory(memory, bytes);
    expectWithinBound("after a piece of " + std::to_string(bytes) + " bytes");
  }

  // Many small pieces meet the count first, a few large ones the bytes.
  for (const size_t pieceBytes :
       {limits.minRegionBytes, limits.maxBytes / (limits.maxRegions - 2) + 1024}) {
    SCOPED_TRACE(std::to_string(pieceBytes) + "-byte pieces");
    std::vector<void*> held;
    for (size_t i = 0; i < limits.maxRegions + 4; ++i) {
      held.push_back(acquireWorkingMemory(pieceBytes));
      ASSERT_NE(held.back(), nullptr);
    }
    for (void* memory : held) {
      returnWorkingMemory(memory, pieceBytes);
      expectWithinBound("after returning one of " + std::to_string(held.size()) + " held pieces");
    }
    void* again = acquireWorkingMemory(pieceBytes);
    EXPECT_EQ(again, held.back()) << "the most recently returned piece was not kept";
    returnWorkingMemory(again, pieceBytes);
  }
}

// The reaper gives back pieces that went unused for the idle period, also
// when the period is shortened while it waits, then exits; the next kept
// piece starts it again.
TEST_F(WorkingMemory, IdlePiecesAreGivenBack) {
  auto waitForEmpty = [] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
      const WorkingMemoryCacheState state = workingMemoryCacheStateForTesting();
      if (state.regions == 0 && !state.reaperRunning) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  };
  const size_t bytes = workingMemoryCacheLimits().minRegionBytes;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    setWorkingMemoryIdlePeriodForTesting(60000);
    void* memory = acquireWorkingMemory(bytes);
    ASSERT_NE(memory, nullptr);
    returnWorkingMemory(memory, bytes);
    WorkingMemoryCacheState state = workingMemoryCacheStateForTesting();
    EXPECT_EQ(state.regions, 1u);
    EXPECT_TRUE(state.reaperRunning);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(workingMemoryCacheStateForTesting().regions, 1u) << "given back before it was idle";
    setWorkingMemoryIdlePeriodForTesting(20);
    EXPECT_TRUE(waitForEmpty()) << "the idle piece was kept";
  }
}

// Pieces of a few megabytes, used on threads that then sit idle as a worker
// pool's do, leave none of their pages resident once the reaper has given
// them back (the system says so of each piece's range). mimalloc's own
// behaviour: the system allocator of a sanitizer build keeps freed blocks in
// its quarantine.
TEST_F(WorkingMemory, GivenBackPiecesLeaveNothingResident) {
#ifdef ARGON2_NATIVE_SYSTEM_ALLOC
  GTEST_SKIP() << "the system allocator of a sanitizer build keeps what is freed";
#endif
  constexpr size_t kPieces[] = {7168 * 1024, 12288 * 1024, 7168 * 1024 + 4096, 12288 * 1024 + 4096};
  void* used[4] = {};
  std::atomic<int> done{0};
  std::atomic<bool> measured{false};
  std::vector<std::thread> threads;
  for (size_t t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      used[t] = acquireWorkingMemory(kPieces[t]);
      if (used[t] != nullptr) {
        useAndWipe(used[t], kPieces[t]);
        returnWorkingMemory(used[t], kPieces[t]);
      }
      ++done;
      while (!measured) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
  }
  while (done < 4) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  size_t kept = 0;
  for (size_t t = 0; t < 4; ++t) {
    ASSERT_NE(used[t], nullptr);
    kept += platform::residentBytesIn(used[t], kPieces[t]);
  }
  setWorkingMemoryIdlePeriodForTesting(10);
  // The reaper frees what it took out after letting go of the lock, and
  // exits only then.
  auto reaped = [] {
    const WorkingMemoryCacheState state = workingMemoryCacheStateForTesting();
    return state.regions == 0 && !state.reaperRunning;
  };
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!reaped() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  size_t left = 0;
  for (size_t t = 0; t < 4; ++t) left += platform::residentBytesIn(used[t], kPieces[t]);
  measured = true;
  for (std::thread& thread : threads) thread.join();
  EXPECT_GE(kept, 30 * kMiB) << "the pieces were never resident";
  EXPECT_EQ(left, 0u) << left / kMiB << " MiB of the given-back pieces still resident";
}

TEST_F(WorkingMemory, RefusedAllocationIsStillAnAllocationError) {
  const std::vector<const VectorCase*> cases = keptCases();
  ASSERT_FALSE(cases.empty());
  ASSERT_EQ(tagHex(*cases.front()), toHex(cases.front()->tag));
  const WorkingMemoryCacheState warm = workingMemoryCacheStateForTesting();
  ASSERT_EQ(warm.regions, 1u);

  EXPECT_EQ(acquireWorkingMemory(SIZE_MAX / 2 + 1), nullptr);
  returnWorkingMemory(nullptr, 8 * kMiB);
  const std::vector<uint8_t> salt(16, 1);
  HashParams params;
  params.memoryCost = 0xFFFFFFFF;  // 4 TiB: more than the machine has
  params.timeCost = 1;
  uint8_t out[32];
  EXPECT_EQ(argon2Compute(params, {{}, ByteView(salt), {}, {}}, out, sizeof out),
            ResultCode::MemoryAllocationError);
  EXPECT_EQ(workingMemoryCacheStateForTesting().bytes, warm.bytes);
}

// A cgroup limit of 256 MiB stands in for the system's. A fresh piece beyond
// the room is refused without being allocated, the pieces in flight count
// against the room until they are returned, and kept pieces are given back
// when only that makes room.
TEST_F(WorkingMemory, FreshPiecesAreWeighedAgainstTheLimits) {
  const platform::MemoryLimits limits{256 * kMiB, platform::kNoMemoryLimit,
                                      platform::kNoMemoryLimit, uint64_t{16} << 30};
  setMemoryPictureForTesting(&limits, nullptr);
  EXPECT_EQ(workingMemoryCacheLimits().maxBytes, 16 * kMiB) << "a sixteenth of the limit";
  auto state = [] { return workingMemoryCacheStateForTesting(); };

  EXPECT_EQ(acquireWorkingMemory(300 * kMiB), nullptr);
  EXPECT_EQ(state().inFlightBytes, 0u);
  void* first = acquireWorkingMemory(160 * kMiB);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(state().inFlightBytes, 160 * kMiB);
  EXPECT_EQ(acquireWorkingMemory(100 * kMiB), nullptr) << "room for it only once the first is back";
  returnWorkingMemory(first, 160 * kMiB);
  EXPECT_EQ(state().regions, 0u) << "larger than the bound, so not kept";
  EXPECT_EQ(state().inFlightBytes, 0u);
  void* second = acquireWorkingMemory(100 * kMiB);
  EXPECT_NE(second, nullptr);
  returnWorkingMemory(second, 100 * kMiB);

  void* kept = acquireWorkingMemory(16 * kMiB);
  ASSERT_NE(kept, nullptr);
  useAndWipe(kept, 16 * kMiB);
  returnWorkingMemory(kept, 16 * kMiB);
  ASSERT_EQ(state().regions, 1u);
  const platform::MemoryUse keptResident{16 * kMiB, 0, 0};  // as the system counts the kept piece
  setMemoryPictureForTesting(&limits, &keptResident);
  void* large = acquireWorkingMemory(250 * kMiB);  // 240 MiB of room beside the kept piece
  EXPECT_NE(large, nullptr);
  EXPECT_EQ(state().regions, 0u) << "the kept piece was not given back to make room";
  returnWorkingMemory(large, 250 * kMiB);

  // Through the engine: a stored string asking for 2 GiB fails at once.
  const std::vector<uint8_t> salt(16, 1);
  HashParams params;
  params.memoryCost = 2 * 1024 * 1024;
  params.timeCost = 1;
  uint8_t out[32];
  EXPECT_EQ(argon2Compute(params, {{}, ByteView(salt), {}, {}}, out, sizeof out),
            ResultCode::MemoryAllocationError);
  EXPECT_EQ(state().inFlightBytes, 0u);
}

// A process holding 450 MiB in a 1 GiB group: two fresh 200 MiB pieces fit,
// a third does not while they are untouched, and once they are touched
// (the resident set shows them) they are not counted twice. A reserved
// result counts as untouched until it is released. Through the room
// figures, the same holds for what the group and the machine have left.
TEST_F(WorkingMemory, GrantedButUntouchedMemoryCountsUntilItIsResident) {
  constexpr size_t kPiece = 200 * kMiB;
  const platform::MemoryLimits limits{1024 * kMiB, platform::kNoMemoryLimit,
                                      platform::kNoMemoryLimit, uint64_t{16} << 30};
  const platform::MemoryUse holding{450 * kMiB, 0, 0};
  setMemoryPictureForTesting(&limits, &holding);
  void* first = acquireWorkingMemory(kPiece);
  void* second = acquireWorkingMemory(kPiece);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(acquireWorkingMemory(kPiece), nullptr) << "450 + 2 x 200 untouched + 200";

  useAndWipe(first, kPiece);
  useAndWipe(second, kPiece);
  const platform::MemoryUse touched{850 * kMiB, 0, 0};
  setMemoryPictureForTesting(&limits, &touched);
  void* third = acquireWorkingMemory(150 * kMiB);
  EXPECT_NE(third, nullptr) << "850 resident, nothing untouched, + 150";
  returnWorkingMemory(third, 150 * kMiB);

  ASSERT_TRUE(reserveMemory(100 * kMiB));
  EXPECT_EQ(acquireWorkingMemory(100 * kMiB), nullptr) << "850 + 100 reserved + 100";
  releaseReservedMemory(100 * kMiB);
  returnWorkingMemory(first, kPiece);
  returnWorkingMemory(second, kPiece);
  EXPECT_EQ(workingMemoryCacheStateForTesting().inFlightBytes, 0u);

  // No limit, but 300 MiB of room left in the group or on the machine.
  const platform::MemoryLimits none{platform::kNoMemoryLimit, platform::kNoMemoryLimit,
                                    platform::kNoMemoryLimit, uint64_t{16} << 30};
  for (const platform::MemoryRoom room :
       {platform::MemoryRoom{300 * kMiB, platform::kNoMemoryLimit},
        platform::MemoryRoom{platform::kNoMemoryLimit, 300 * kMiB}}) {
    setMemoryPictureForTesting(&none, &holding, &room);
    void* fits = acquireWorkingMemory(kPiece);
    EXPECT_NE(fits, nullptr);
    EXPECT_EQ(acquireWorkingMemory(kPiece), nullptr) << "200 of the 300 MiB granted, untouched";
    returnWorkingMemory(fits, kPiece);
  }
}

// The allocator may refuse what the limits allow (overcommit off, other
// processes); the kept pieces then go back and the allocation is tried
// once more, and only then fails.
TEST_F(WorkingMemory, ARefusedAllocationIsTriedOnceMoreWithoutTheKeptPieces) {
  void* kept = acquireWorkingMemory(8 * kMiB);
  ASSERT_NE(kept, nullptr);
  useAndWipe(kept, 8 * kMiB);
  returnWorkingMemory(kept, 8 * kMiB);
  ASSERT_EQ(workingMemoryCacheStateForTesting().regions, 1u);

  refuseWorkingMemoryAllocationsForTesting(1);
  void* other = acquireWorkingMemory(12 * kMiB);  // another size: a fresh piece
  EXPECT_NE(other, nullptr);
  EXPECT_EQ(workingMemoryCacheStateForTesting().regions, 0u);
  useAndWipe(other, 12 * kMiB);
  returnWorkingMemory(other, 12 * kMiB);

  refuseWorkingMemoryAllocationsForTesting(2);
  EXPECT_EQ(acquireWorkingMemory(20 * kMiB), nullptr);
  const WorkingMemoryCacheState state = workingMemoryCacheStateForTesting();
  EXPECT_EQ(state.regions, 0u);
  EXPECT_EQ(state.inFlightBytes, 0u);
}

#ifdef ARGON2_NATIVE_TESTING
struct Seen {
  std::atomic<int> pieces{0};
  std::atomic<int> dirty{0};
  size_t bytes = 0;
};
Seen gSeen;

// Keeping a piece is a release: the observer sees it then, and would see
// one that was not wiped.
TEST_F(WorkingMemory, KeptPiecesAreShownToTheReleaseObserver) {
  const VectorCase& v = *keptCases().front();
  gSeen.bytes = workingBytes(v);
  setReleaseObserverForTesting([](const void* block, size_t usable) {
    if (usable < gSeen.bytes) return;
    ++gSeen.pieces;
    if (!allZero(block, gSeen.bytes)) ++gSeen.dirty;
  });
  EXPECT_EQ(tagHex(v), toHex(v.tag));
  EXPECT_EQ(workingMemoryCacheStateForTesting().regions, 1u);
  EXPECT_EQ(gSeen.pieces.load(), 1);
  EXPECT_EQ(gSeen.dirty.load(), 0);

  // The control: a piece returned unwiped is seen dirty.
  void* memory = acquireWorkingMemory(gSeen.bytes);
  std::memset(memory, 1, gSeen.bytes);
  returnWorkingMemory(memory, gSeen.bytes);
  setReleaseObserverForTesting(nullptr);
  EXPECT_EQ(gSeen.pieces.load(), 2);
  EXPECT_EQ(gSeen.dirty.load(), 1);
  setWorkingMemoryCacheForTesting(false);  // not to be handed out dirty
}
#endif

}  // namespace
}  // namespace argon2native
