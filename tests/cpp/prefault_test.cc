// Faulting fresh working memory in ahead of the fill: the helpers never
// change a byte, also while another thread writes the piece; every page is
// resident once they are done; the known answers hold on fresh pieces with
// helpers racing the fill; how many helpers a piece gets.
#include "core/memory/prefault.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/engine/argon2_engine.h"
#include "core/memory/memory_wiper.h"
#include "core/memory/module_allocator.h"
#include "core/memory/working_memory.h"
#include "platform/pages.h"
#include "support/known_answer_inputs.h"
#include "support/test_support.h"

namespace fastargon2 {
namespace {

constexpr size_t kMiB = size_t{1} << 20;

// Whether this system faults in without writing; probed on a fresh piece
// (qemu-user answers the advice and does nothing).
bool populateSupported() {
  void* probe = moduleAllocOwnMapping(4 * kMiB);
  const bool supported =
      probe != nullptr &&
      platform::prefaultPages(probe, 4 * kMiB) == platform::PrefaultResult::Done &&
      platform::residentBytesIn(probe, 4 * kMiB) == 4 * kMiB;
  moduleFree(probe);
  return supported;
}

TEST(Prefault, HelpersLeaveEveryByteAsWrittenAndFaultEveryPageIn) {
  if (!populateSupported()) GTEST_SKIP() << "no fault-in without a write on this system";
  const size_t bytes = 64 * kMiB + 4096;  // not a whole number of huge pages per lane
  for (const uint32_t lanes : {1u, 3u}) {
    SCOPED_TRACE(std::to_string(lanes) + " lanes");
    auto* piece = static_cast<uint8_t*>(moduleAllocOwnMapping(bytes));
    ASSERT_NE(piece, nullptr);
    {
      Prefault prefault;
      prefault.start(piece, bytes, lanes, kMaxPrefaultHelpers);
      // The fill's part, racing the helpers: a pattern over the whole piece.
      for (size_t i = 0; i < bytes; i += 64) std::memset(piece + i, static_cast<int>(i >> 6), 64);
      prefault.stop();
      EXPECT_GT(prefault.faultedBytes(), 0u);
    }
    size_t wrong = 0;
    for (size_t i = 0; i < bytes; i += 64) {
      wrong += piece[i] != static_cast<uint8_t>(i >> 6) || piece[i + 63] != piece[i];
    }
    EXPECT_EQ(wrong, 0u) << "a helper changed what the fill wrote";
    moduleFree(piece);

    // Alone, they fault in all of it, and what it held stays.
    piece = static_cast<uint8_t*>(moduleAllocOwnMapping(bytes));
    ASSERT_NE(piece, nullptr);
    const uint8_t held[3] = {piece[0], piece[bytes / 2], piece[bytes - 1]};
    Prefault alone;
    alone.start(piece, bytes, lanes, 2);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (alone.faultedBytes() < bytes / lanes * lanes &&
           std::chrono::steady_clock::now() < until) {
      std::this_thread::yield();
    }
    alone.stop();
    EXPECT_GE(platform::residentBytesIn(piece, bytes), bytes / lanes * lanes);
    EXPECT_TRUE(piece[0] == held[0] && piece[bytes / 2] == held[1] && piece[bytes - 1] == held[2]);
    moduleFree(piece);
  }
}

// Every known answer on fresh pieces (nothing kept), with the most helpers
// and with none: the same tags.
TEST(Prefault, KnownAnswersHoldOnFreshPiecesWithHelpers) {
  WorkingMemorySettings nothingKept;
  nothingKept.keepPieces = false;
  WorkingMemory memory(nothingKept);
  for (const int helpers : {static_cast<int>(kMaxPrefaultHelpers), 0}) {
    EngineSettings settings;
    settings.memory = &memory;
    settings.minBlocksPerThread = 0;
    settings.prefaultHelpers = helpers;
    for (const testing::VectorCase& v : testing::knownAnswers()) {
      std::vector<uint8_t> out(v.outputLen);
      ASSERT_EQ(argon2Compute(testing::paramsOf(v, v.parallelism), testing::inputsOf(v), out.data(),
                              out.size(), settings),
                ResultCode::Ok)
          << v.label;
      EXPECT_EQ(testing::toHex(out), testing::toHex(v.tag)) << v.label << ", " << helpers;
    }
  }
  finishWorkingMemoryWipes();
}

TEST(Prefault, HelpersBySizeAndProcessorsLeft) {
  struct Row {
    size_t bytes;
    uint32_t fillThreads;
    uint32_t processors;
    uint32_t helpers;
  };
  // clang-format off
  const Row rows[] = {
      {4 * kMiB,     1, 16, 0},  // two huge pages: the fill faults them in as fast
      {19 * kMiB,    1, 16, 2},  // the defaults
      {1024 * kMiB,  1, 16, kMaxPrefaultHelpers},
      {1024 * kMiB, 14, 16, 2},  // the processors left beside the fill
      {1024 * kMiB,  4,  4, 0},
      {1024 * kMiB,  1,  1, 0},
  };
  // clang-format on
  for (const Row& row : rows) {
    EXPECT_EQ(prefaultHelpersFor(row.bytes, row.fillThreads, row.processors), row.helpers)
        << row.bytes << " bytes, " << row.fillThreads << " of " << row.processors;
  }
}

}  // namespace
}  // namespace fastargon2
