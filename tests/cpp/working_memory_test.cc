// The working-memory cache: a piece handed out again is the one returned,
// all zero and as large as asked; the known answers hold from warm pieces,
// on several threads at once; the cache never grows past its bound; idle
// pieces go back; a refused allocation is still an allocation error; fresh
// pieces are weighed against the memory limits with what is in flight and
// kept counted in; a piece is shown to the release inspector as it is kept.
// Each test runs on a cache of its own, with the memory picture and the
// allocation refusals it sets.
#include "core/memory/working_memory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/engine/argon2_engine.h"
#include "core/memory/memory_wiper.h"
#include "core/memory/module_allocator.h"
#include "core/memory/secure_bytes.h"
#include "platform/pages.h"
#include "support/allocator_may_return_null.h"  // the refusal test
#include "support/known_answer_inputs.h"
#include "support/test_support.h"

namespace fastargon2 {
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

size_t workingBytes(const VectorCase& v) {
  const uint64_t quantum = 4ULL * v.parallelism;
  return static_cast<size_t>(v.memoryCost / quantum * quantum) * 1024;
}

// The known answers whose working memory is large enough to be kept.
std::vector<const VectorCase*> keptCases() {
  std::vector<const VectorCase*> cases;
  for (const VectorCase& v : knownAnswers()) {
    if (workingBytes(v) >= processWorkingMemory().cacheLimits().minRegionBytes) {
      cases.push_back(&v);
    }
  }
  return cases;
}

// Every test starts from an empty cache of its own whose pieces never fall
// idle, reading the system's memory until it sets a picture, and computes
// with threads allowed for any size.
class WorkingMemoryCache : public ::testing::Test {
 protected:
  void SetUp() override {
    finishWorkingMemoryWipes();
    restart();
  }
  void TearDown() override {
    finishWorkingMemoryWipes();
    memory.reset();
  }

  // A fresh cache, empty, whose bound follows the picture set now.
  void restart() {
    memory.reset();
    WorkingMemorySettings settings;
    settings.idleMilliseconds = 60000;
    settings.context = this;
    settings.readMemory = [](void* self) {
      const auto& test = *static_cast<WorkingMemoryCache*>(self);
      if (test.pictured) return test.reading;
      const platform::MemoryLimitsAndRoom both = platform::memoryLimitsAndRoom();
      return MemoryReading{both.limits, platform::processMemoryUse(), both.room};
    };
    settings.allowAllocation = [](void* self) {
      auto& left = static_cast<WorkingMemoryCache*>(self)->refusals;
      for (int count = left.load(); count > 0;) {
        if (left.compare_exchange_weak(count, count - 1)) return false;
      }
      return true;
    };
    memory = std::make_unique<WorkingMemory>(settings);
    engine.memory = memory.get();
    engine.minBlocksPerThread = 0;
  }

  // Stands in for what the system reports, from the next reading on.
  void picture(const platform::MemoryLimits& limits, const platform::MemoryUse& use = {},
               const platform::MemoryRoom& room = {}) {
    reading = MemoryReading{limits, use, room};
    pictured = true;
  }

  // The piece is back in the cache, or the allocator, once its wipe is done.
  std::string tagHex(const VectorCase& v) const {
    std::vector<uint8_t> out(v.outputLen);
    const ResultCode rc =
        argon2Compute(paramsOf(v, v.parallelism), inputsOf(v), out.data(), out.size(), engine);
    finishWorkingMemoryWipes();
    return rc == ResultCode::Ok ? toHex(out) : "error " + std::to_string(static_cast<int>(rc));
  }

  std::unique_ptr<WorkingMemory> memory;
  EngineSettings engine;
  bool pictured = false;
  MemoryReading reading;
  std::atomic<int> refusals{0};  // the next this many fresh allocations fail
};

TEST_F(WorkingMemoryCache, ReturnedPieceComesBackZeroedAndLargeEnough) {
  // A machine of 4 GiB with 3 GiB left: the flat bound, and one piece up to
  // a gigabyte (a quarter of the RAM) beyond it.
  platform::MemoryLimits machine;
  machine.physicalBytes = uint64_t{4096} << 20;
  platform::MemoryRoom room;
  room.availableBytes = uint64_t{3072} << 20;
  picture(machine, {}, room);
  restart();
  const WorkingMemoryCacheLimits limits = memory->cacheLimits();
  ASSERT_EQ(limits.largePieceBytes, size_t{1024} * kMiB);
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
      {limits.maxBytes + 1024,       true},   // the one large piece
      {limits.largePieceBytes + 1024, false},
  };
  // clang-format on
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.bytes) + " bytes");
    // Two pieces of a gigabyte at once pass what a 32-bit process can map.
    if (sizeof(void*) < 8 && row.bytes > (size_t{512} << 20)) continue;
    void* first = memory->acquire(row.bytes);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 64, 0u);
    // A piece too large to keep is left untouched: its size is all that counts.
    if (row.kept) useAndWipe(first, row.bytes);
    memory->giveBack(first, row.bytes);
    EXPECT_EQ(memory->state().regions, row.kept ? 1u : 0u);

    void* second = memory->acquire(row.bytes);
    ASSERT_NE(second, nullptr);
    if (row.kept) {
      EXPECT_EQ(second, first) << "the kept piece was not handed out again";
      EXPECT_TRUE(allZero(second, row.bytes));
    }
    EXPECT_EQ(memory->state().regions, 0u);
    // Held pieces are never handed out twice.
    void* third = memory->acquire(row.bytes);
    ASSERT_NE(third, nullptr);
    EXPECT_NE(third, second);
    if (row.kept) {
      useAndWipe(second, row.bytes);  // every byte asked for is writable
      useAndWipe(third, row.bytes);
    }
    memory->giveBack(second, row.bytes);
    memory->giveBack(third, row.bytes);
    restart();
  }
  // Sizes in different huge pages never share a piece.
  void* small = memory->acquire(8 * kMiB);
  memory->giveBack(small, 8 * kMiB);
  void* larger = memory->acquire(8 * kMiB + 2 * kMiB);
  EXPECT_NE(larger, small);
  memory->giveBack(larger, 10 * kMiB);
}

// Every known answer, large and small, computed twice in a row on a cache
// that already holds pieces of every kept size: the second computation of a
// kept size runs on the piece the first one returned.
TEST_F(WorkingMemoryCache, KnownAnswersHoldOnWarmPieces) {
  ASSERT_FALSE(keptCases().empty());
  static const uint8_t* lastReleased = nullptr;
  engine.wiped = [](void*, const uint8_t* piece, size_t) { lastReleased = piece; };
  for (const VectorCase* v : keptCases()) ASSERT_EQ(tagHex(*v), toHex(v->tag)) << v->label;
  EXPECT_GT(memory->state().regions, 0u);
  for (const VectorCase& v : knownAnswers()) {
    const bool kept = workingBytes(v) >= memory->cacheLimits().minRegionBytes;
    EXPECT_EQ(tagHex(v), toHex(v.tag)) << v.label;
    const uint8_t* first = lastReleased;
    EXPECT_EQ(tagHex(v), toHex(v.tag)) << v.label << ", again";
    if (kept) {
      EXPECT_EQ(lastReleased, first) << v.label << ": a fresh piece instead of the kept one";
    }
  }
}

TEST_F(WorkingMemoryCache, HashesOnSeveralThreadsShareTheCache) {
  const std::vector<const VectorCase*> cases = keptCases();
  ASSERT_FALSE(cases.empty());
  memory->setIdlePeriod(1);  // the reaper runs alongside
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
// most recent piece, and never keeps one larger than the bound (on a
// machine of 1 GiB, where no piece beyond it is kept either). The pieces
// stay untouched (fresh pages read as zero): only the bookkeeping is tested,
// and the next test starts from an empty cache.
TEST_F(WorkingMemoryCache, NeverGrowsPastItsBound) {
  platform::MemoryLimits machine;
  machine.physicalBytes = uint64_t{1024} << 20;
  picture(machine);
  restart();
  const WorkingMemoryCacheLimits limits = memory->cacheLimits();
  ASSERT_EQ(limits.largePieceBytes, 0u);
  auto expectWithinBound = [&](const std::string& when) {
    const WorkingMemoryCacheState state = memory->state();
    EXPECT_LE(state.regions, limits.maxRegions) << when;
    EXPECT_LE(state.bytes, limits.maxBytes) << when;
  };
  for (size_t bytes = limits.minRegionBytes; bytes <= limits.maxBytes + 8 * kMiB;
       bytes += 12 * kMiB + 1024) {
    void* piece = memory->acquire(bytes);
    ASSERT_NE(piece, nullptr);
    memory->giveBack(piece, bytes);
    expectWithinBound("after a piece of " + std::to_string(bytes) + " bytes");
  }

  // Many small pieces meet the count first, a few large ones the bytes.
  for (const size_t pieceBytes :
       {limits.minRegionBytes, limits.maxBytes / (limits.maxRegions - 2) + 1024}) {
    SCOPED_TRACE(std::to_string(pieceBytes) + "-byte pieces");
    std::vector<void*> held;
    for (size_t i = 0; i < limits.maxRegions + 4; ++i) {
      held.push_back(memory->acquire(pieceBytes));
      ASSERT_NE(held.back(), nullptr);
    }
    for (void* piece : held) {
      memory->giveBack(piece, pieceBytes);
      expectWithinBound("after returning one of " + std::to_string(held.size()) + " held pieces");
    }
    void* again = memory->acquire(pieceBytes);
    EXPECT_EQ(again, held.back()) << "the most recently returned piece was not kept";
    memory->giveBack(again, pieceBytes);
  }
}

// One piece beyond the flat bound is kept beside the others, the most
// recent, while the room left is at least its size; keeps() says so ahead;
// a piece that would leave less is given back. The pieces stay untouched.
TEST_F(WorkingMemoryCache, OneLargePieceIsKeptWhileTheRoomAllowsIt) {
  platform::MemoryLimits machine;
  machine.physicalBytes = uint64_t{8192} << 20;
  platform::MemoryRoom room;
  room.availableBytes = uint64_t{6144} << 20;
  picture(machine, {}, room);
  restart();
  const size_t large = 300 * kMiB;
  const size_t small = 20 * kMiB;
  EXPECT_TRUE(memory->keeps(large));
  void* first = memory->acquire(large);
  void* second = memory->acquire(large);
  void* other = memory->acquire(small);
  ASSERT_TRUE(first != nullptr && second != nullptr && other != nullptr);
  memory->giveBack(first, large);
  memory->giveBack(other, small);
  memory->giveBack(second, large);
  EXPECT_EQ(memory->state().regions, 2u) << "the newer large piece and the small one";
  EXPECT_EQ(memory->takeKept(large), second);
  EXPECT_EQ(memory->takeKept(large), nullptr);

  // Less room left than the piece: neither kept nor queued for keeping.
  room.availableBytes = uint64_t{250} << 20;
  picture(machine, {}, room);
  EXPECT_FALSE(memory->keeps(large));
  memory->giveBack(second, large);
  EXPECT_EQ(memory->state().regions, 1u);
  EXPECT_EQ(memory->state().bytes, 20 * kMiB);
}

// A spare is had only beside what is kept and within the bound, never by
// giving a kept piece back: with the cache full, or the admission granting
// the piece only once the cache is emptied, there is none, and one returned
// when the cache has filled meanwhile is not kept.
TEST_F(WorkingMemoryCache, SparesNeverPushOutKeptPieces) {
  platform::MemoryLimits machine;
  machine.physicalBytes = uint64_t{1024} << 20;  // a bound of 64 MiB
  picture(machine);
  restart();
  const size_t bytes = 24 * kMiB;
  void* spare = memory->acquireSpare(bytes);
  ASSERT_NE(spare, nullptr);
  memory->giveBackSpare(spare, bytes);  // untouched: fresh pages read as zero
  EXPECT_EQ(memory->state().regions, 1u);
  void* again = memory->acquireSpare(bytes);
  ASSERT_NE(again, nullptr);
  memory->giveBackSpare(again, bytes);
  EXPECT_EQ(memory->state().regions, 2u);
  EXPECT_EQ(memory->acquireSpare(bytes), nullptr) << "a third would pass the 64 MiB bound";
  EXPECT_EQ(memory->state().regions, 2u);

  // One had while there was room, returned once there is none: given back
  // itself, the kept ones stay.
  void* late = memory->takeKept(bytes);
  void* spareLate = memory->acquireSpare(bytes);
  ASSERT_TRUE(late != nullptr && spareLate != nullptr);
  void* other = memory->acquire(16 * kMiB);
  ASSERT_NE(other, nullptr);
  memory->giveBack(late, bytes);
  memory->giveBack(other, 16 * kMiB);  // 24 + 24 + 16 MiB: the bound
  memory->giveBackSpare(spareLate, bytes);
  EXPECT_EQ(memory->state().regions, 3u);
  EXPECT_EQ(memory->state().bytes, 64 * kMiB);

  // Room only once the kept pieces go back: no spare, all still kept.
  platform::MemoryUse use;
  use.residentBytes = machine.physicalBytes - 4 * kMiB;
  picture(machine, use);
  EXPECT_EQ(memory->acquireSpare(8 * kMiB), nullptr);
  EXPECT_EQ(memory->state().regions, 3u);
  EXPECT_EQ(memory->state().inFlightBytes, 0u);
}

// The reaper gives back pieces that went unused for the idle period, also
// when the period is shortened while it waits, then exits; the next kept
// piece starts it again.
TEST_F(WorkingMemoryCache, IdlePiecesAreGivenBack) {
  auto waitForEmpty = [this] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
      const WorkingMemoryCacheState state = memory->state();
      if (state.regions == 0 && !state.reaperRunning) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  };
  const size_t bytes = memory->cacheLimits().minRegionBytes;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    memory->setIdlePeriod(60000);
    void* piece = memory->acquire(bytes);
    ASSERT_NE(piece, nullptr);
    memory->giveBack(piece, bytes);
    WorkingMemoryCacheState state = memory->state();
    EXPECT_EQ(state.regions, 1u);
    EXPECT_TRUE(state.reaperRunning);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(memory->state().regions, 1u) << "given back before it was idle";
    memory->setIdlePeriod(20);
    EXPECT_TRUE(waitForEmpty()) << "the idle piece was kept";
  }
}

// Pieces of a few megabytes, used on threads that then sit idle as a worker
// pool's do, leave none of their pages resident once the reaper has given
// them back (the system says so of each piece's range). mimalloc's own
// behaviour: the system allocator of a sanitizer build keeps freed blocks in
// its quarantine.
TEST_F(WorkingMemoryCache, GivenBackPiecesLeaveNothingResident) {
#ifdef FAST_ARGON2_SYSTEM_ALLOC
  GTEST_SKIP() << "the system allocator of a sanitizer build keeps what is freed";
#endif
  constexpr size_t kPieces[] = {7168 * 1024, 12288 * 1024, 7168 * 1024 + 4096, 12288 * 1024 + 4096};
  void* used[4] = {};
  std::atomic<int> done{0};
  std::atomic<bool> measured{false};
  std::vector<std::thread> threads;
  for (size_t t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      used[t] = memory->acquire(kPieces[t]);
      if (used[t] != nullptr) {
        useAndWipe(used[t], kPieces[t]);
        memory->giveBack(used[t], kPieces[t]);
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
  memory->setIdlePeriod(10);
  // The reaper frees what it took out after letting go of the lock, and
  // exits only then.
  auto reaped = [this] {
    const WorkingMemoryCacheState state = memory->state();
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

TEST_F(WorkingMemoryCache, RefusedAllocationIsStillAnAllocationError) {
  const std::vector<const VectorCase*> cases = keptCases();
  ASSERT_FALSE(cases.empty());
  ASSERT_EQ(tagHex(*cases.front()), toHex(cases.front()->tag));
  const WorkingMemoryCacheState warm = memory->state();
  ASSERT_EQ(warm.regions, 1u);

  EXPECT_EQ(memory->acquire(SIZE_MAX / 2 + 1), nullptr);
  memory->giveBack(nullptr, 8 * kMiB);
  const std::vector<uint8_t> salt(16, 1);
  HashParams params;
  params.memoryCost = 0xFFFFFFFF;  // 4 TiB: more than the machine has
  params.timeCost = 1;
  uint8_t out[32];
  EXPECT_EQ(argon2Compute(params, {{}, ByteView(salt), {}, {}}, out, sizeof out, engine),
            ResultCode::MemoryAllocationError);
  EXPECT_EQ(memory->state().bytes, warm.bytes);
}

// A cgroup limit of 256 MiB stands in for the system's. A fresh piece beyond
// the room is refused without being allocated, the pieces in flight count
// against the room until they are returned, and kept pieces are given back
// when only that makes room.
TEST_F(WorkingMemoryCache, FreshPiecesAreWeighedAgainstTheLimits) {
  const platform::MemoryLimits limits{256 * kMiB, platform::kNoMemoryLimit,
                                      platform::kNoMemoryLimit, uint64_t{16} << 30};
  picture(limits);
  restart();
  EXPECT_EQ(memory->cacheLimits().maxBytes, 16 * kMiB) << "a sixteenth of the limit";
  auto state = [this] { return memory->state(); };

  EXPECT_EQ(memory->acquire(300 * kMiB), nullptr);
  EXPECT_EQ(state().inFlightBytes, 0u);
  void* first = memory->acquire(160 * kMiB);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(state().inFlightBytes, 160 * kMiB);
  EXPECT_EQ(memory->acquire(100 * kMiB), nullptr) << "room for it only once the first is back";
  memory->giveBack(first, 160 * kMiB);
  EXPECT_EQ(state().regions, 0u) << "larger than the bound, so not kept";
  EXPECT_EQ(state().inFlightBytes, 0u);
  void* second = memory->acquire(100 * kMiB);
  EXPECT_NE(second, nullptr);
  memory->giveBack(second, 100 * kMiB);

  void* kept = memory->acquire(16 * kMiB);
  ASSERT_NE(kept, nullptr);
  useAndWipe(kept, 16 * kMiB);
  memory->giveBack(kept, 16 * kMiB);
  ASSERT_EQ(state().regions, 1u);
  const platform::MemoryUse keptResident{16 * kMiB, 0, 0};  // as the system counts the kept piece
  picture(limits, keptResident);
  void* large = memory->acquire(250 * kMiB);  // 240 MiB of room beside the kept piece
  EXPECT_NE(large, nullptr);
  EXPECT_EQ(state().regions, 0u) << "the kept piece was not given back to make room";
  memory->giveBack(large, 250 * kMiB);

  // Through the engine: a stored string asking for 2 GiB fails at once.
  const std::vector<uint8_t> salt(16, 1);
  HashParams params;
  params.memoryCost = 2 * 1024 * 1024;
  params.timeCost = 1;
  uint8_t out[32];
  EXPECT_EQ(argon2Compute(params, {{}, ByteView(salt), {}, {}}, out, sizeof out, engine),
            ResultCode::MemoryAllocationError);
  EXPECT_EQ(state().inFlightBytes, 0u);
}

// A process holding 450 MiB in a 1 GiB group: two fresh 200 MiB pieces fit,
// a third does not while they are untouched, and once they are touched
// (the resident set shows them) they are not counted twice. A reserved
// result counts as untouched until it is released. Through the room
// figures, the same holds for what the group and the machine have left.
TEST_F(WorkingMemoryCache, GrantedButUntouchedMemoryCountsUntilItIsResident) {
  constexpr size_t kPiece = 200 * kMiB;
  const platform::MemoryLimits limits{1024 * kMiB, platform::kNoMemoryLimit,
                                      platform::kNoMemoryLimit, uint64_t{16} << 30};
  const platform::MemoryUse holding{450 * kMiB, 0, 0};
  picture(limits, holding);
  restart();
  void* first = memory->acquire(kPiece);
  void* second = memory->acquire(kPiece);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(memory->acquire(kPiece), nullptr) << "450 + 2 x 200 untouched + 200";

  useAndWipe(first, kPiece);
  useAndWipe(second, kPiece);
  const platform::MemoryUse touched{850 * kMiB, 0, 0};
  picture(limits, touched);
  void* third = memory->acquire(150 * kMiB);
  EXPECT_NE(third, nullptr) << "850 resident, nothing untouched, + 150";
  memory->giveBack(third, 150 * kMiB);

  ASSERT_TRUE(memory->reserve(100 * kMiB));
  EXPECT_EQ(memory->acquire(100 * kMiB), nullptr) << "850 + 100 reserved + 100";
  memory->releaseReserved(100 * kMiB);
  memory->giveBack(first, kPiece);
  memory->giveBack(second, kPiece);
  EXPECT_EQ(memory->state().inFlightBytes, 0u);

  // No limit, but 300 MiB of room left in the group or on the machine.
  const platform::MemoryLimits none{platform::kNoMemoryLimit, platform::kNoMemoryLimit,
                                    platform::kNoMemoryLimit, uint64_t{16} << 30};
  for (const platform::MemoryRoom room :
       {platform::MemoryRoom{300 * kMiB, platform::kNoMemoryLimit},
        platform::MemoryRoom{platform::kNoMemoryLimit, 300 * kMiB}}) {
    picture(none, holding, room);
    void* fits = memory->acquire(kPiece);
    EXPECT_NE(fits, nullptr);
    EXPECT_EQ(memory->acquire(kPiece), nullptr) << "200 of the 300 MiB granted, untouched";
    memory->giveBack(fits, kPiece);
  }
}

// A call about to start holds its room; the computation takes the hold over
// with its piece, so no one is promised the same room in between. What
// does not fit now but would once the held and taken memory is back is
// Later; what would not even then is Never.
TEST_F(WorkingMemoryCache, HoldsAreTakenOverByTheirPieceAndTellLaterFromNever) {
  constexpr size_t kPiece = 200 * kMiB;
  const platform::MemoryLimits limits{1024 * kMiB, platform::kNoMemoryLimit,
                                      platform::kNoMemoryLimit, uint64_t{16} << 30};
  picture(limits, platform::MemoryUse{450 * kMiB, 0, 0});
  restart();
  using Outlook = WorkingMemory::Outlook;
  WorkingMemory::Hold first = memory->holdFor(kPiece);
  WorkingMemory::Hold second = memory->holdFor(kPiece);
  ASSERT_EQ(first.outlook, Outlook::Now);
  ASSERT_EQ(second.outlook, Outlook::Now);
  EXPECT_EQ(first.held, kPiece);
  EXPECT_EQ(memory->holdFor(kPiece).outlook, Outlook::Later) << "450 + 2 x 200 held + 200";
  EXPECT_EQ(memory->holdFor(700 * kMiB).outlook, Outlook::Never) << "450 + 700 > 1024";
  EXPECT_EQ(memory->holdFor(1 * kMiB).outlook, Outlook::Now) << "too small to weigh";
  EXPECT_EQ(memory->holdFor(1 * kMiB).held, 0u);

  void* piece = memory->acquire(kPiece, &first.held);
  ASSERT_NE(piece, nullptr) << "its own hold is room for it";
  EXPECT_EQ(first.held, 0u);
  EXPECT_EQ(memory->state().inFlightBytes, 2 * kPiece) << "the hold became the piece";
  EXPECT_EQ(memory->acquire(kPiece), nullptr) << "the other hold is still promised";
  memory->releaseReserved(second.held);
  void* other = memory->acquire(kPiece);
  ASSERT_NE(other, nullptr);
  memory->giveBack(piece, kPiece);
  memory->giveBack(other, kPiece);
  EXPECT_EQ(memory->state().inFlightBytes, 0u);
}

// The allocator may refuse what the limits allow (overcommit off, other
// processes); the kept pieces then go back and the allocation is tried
// once more, and only then fails.
TEST_F(WorkingMemoryCache, ARefusedAllocationIsTriedOnceMoreWithoutTheKeptPieces) {
  void* kept = memory->acquire(8 * kMiB);
  ASSERT_NE(kept, nullptr);
  useAndWipe(kept, 8 * kMiB);
  memory->giveBack(kept, 8 * kMiB);
  ASSERT_EQ(memory->state().regions, 1u);

  refusals = 1;
  void* other = memory->acquire(12 * kMiB);  // another size: a fresh piece
  EXPECT_NE(other, nullptr);
  EXPECT_EQ(memory->state().regions, 0u);
  useAndWipe(other, 12 * kMiB);
  memory->giveBack(other, 12 * kMiB);

  refusals = 2;
  EXPECT_EQ(memory->acquire(20 * kMiB), nullptr);
  const WorkingMemoryCacheState state = memory->state();
  EXPECT_EQ(state.regions, 0u);
  EXPECT_EQ(state.inFlightBytes, 0u);
}

struct Seen {
  std::atomic<int> pieces{0};
  std::atomic<int> dirty{0};
  size_t bytes = 0;
};
Seen gSeen;

// Keeping a piece is a release: the inspector sees it then, and would see
// one that was not wiped.
TEST_F(WorkingMemoryCache, KeptPiecesAreShownToTheReleaseInspector) {
  const VectorCase& v = *keptCases().front();
  gSeen.bytes = workingBytes(v);
  setReleaseInspector([](const void* block, size_t usable) {
    if (usable < gSeen.bytes) return;
    ++gSeen.pieces;
    if (!allZero(block, gSeen.bytes)) ++gSeen.dirty;
  });
  EXPECT_EQ(tagHex(v), toHex(v.tag));
  EXPECT_EQ(memory->state().regions, 1u);
  EXPECT_EQ(gSeen.pieces.load(), 1);
  EXPECT_EQ(gSeen.dirty.load(), 0);

  // The control: a piece returned unwiped is seen dirty.
  void* piece = memory->acquire(gSeen.bytes);
  std::memset(piece, 1, gSeen.bytes);
  memory->giveBack(piece, gSeen.bytes);
  setReleaseInspector(nullptr);
  EXPECT_EQ(gSeen.pieces.load(), 2);
  EXPECT_EQ(gSeen.dirty.load(), 1);
  memory.reset();  // not to be handed out dirty
}

}  // namespace
}  // namespace fastargon2
