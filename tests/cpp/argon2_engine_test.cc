#include "core/engine/argon2_engine.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "core/enumerations.h"
#include "core/memory/memory_wiper.h"
#include "support/allocator_may_return_null.h"  // the allocation-failure test
#include "support/known_answer_inputs.h"
#include "support/test_support.h"

namespace fastargon2 {
namespace {

using testing::inputsOf;
using testing::knownAnswers;
using testing::paramsOf;
using testing::toHex;
using testing::VectorCase;

// Every test computes with threads allowed for any size, hears how many
// took part, and starts with no piece of an earlier test still waiting for
// its wipe.
class Argon2Engine : public ::testing::Test {
 protected:
  void SetUp() override {
    finishWorkingMemoryWipes();
    settings.minBlocksPerThread = 0;
    settings.context = this;
    settings.threadsUsed = [](void* self, uint32_t threads) {
      static_cast<Argon2Engine*>(self)->lastThreads = threads;
    };
  }
  void TearDown() override { finishWorkingMemoryWipes(); }

  std::string tagHex(const HashParams& params, const EngineInputs& inputs) const {
    std::vector<uint8_t> out(params.outputLen);
    const ResultCode rc = argon2Compute(params, inputs, out.data(), out.size(), settings);
    if (rc != ResultCode::Ok) return "error " + std::to_string(static_cast<int>(rc));
    return toHex(out);
  }

  // From now on every wiped piece is counted, and the last one's size and
  // whether it was all zero kept.
  void watchWipes() {
    settings.wiped = [](void* self, const uint8_t* memory, size_t size) {
      auto& test = *static_cast<Argon2Engine*>(self);
      bool zero = true;
      for (size_t i = 0; i < size && zero; ++i) zero = memory[i] == 0;
      test.lastWipedSize = size;
      test.lastWipedZero = zero;
      ++test.wipes;
    };
  }

  EngineSettings settings;
  std::atomic<uint32_t> lastThreads{0};
  std::atomic<int> wipes{0};
  size_t lastWipedSize = 0;
  bool lastWipedZero = false;
};

TEST_F(Argon2Engine, ReproducesEveryKnownAnswer) {
  ASSERT_FALSE(knownAnswers().empty());
  for (const VectorCase& v : knownAnswers()) {
    EXPECT_EQ(tagHex(paramsOf(v, 1), inputsOf(v)), toHex(v.tag)) << v.label;
    if (v.parallelism > 1) {
      EXPECT_EQ(tagHex(paramsOf(v, v.parallelism), inputsOf(v)), toHex(v.tag))
          << v.label << " with " << v.parallelism << " threads";
    }
  }
}

// The schedule hands lanes to whichever thread is free, so any thread
// count must give the single-threaded tag, and exactly min(threads, lanes)
// threads take part.
TEST_F(Argon2Engine, TagIsIndependentOfTheThreadCount) {
  const std::vector<uint8_t> password = {'p', 'w'};
  const std::vector<uint8_t> salt(16, 0x5a);
  const EngineInputs inputs{ByteView(password), ByteView(salt), {}, {}};
  for (uint32_t variant = 0; variant < 3; ++variant) {
    for (uint32_t lanes = 1; lanes <= 8; ++lanes) {
      HashParams params;
      params.variant = variant;
      params.memoryCost = 16 * lanes + 3;  // not a multiple of 4 x lanes
      params.timeCost = 2;
      params.lanes = lanes;
      params.threads = 1;
      const std::string single = tagHex(params, inputs);
      ASSERT_EQ(single.size(), 64u) << single;
      for (uint32_t threads = 2; threads <= lanes + 2; ++threads) {
        params.threads = threads;
        EXPECT_EQ(tagHex(params, inputs), single)
            << "variant " << variant << ", " << lanes << " lanes, " << threads << " threads";
        EXPECT_EQ(lastThreads.load(), std::min(threads, lanes));
      }
    }
  }
}

TEST_F(Argon2Engine, ThreadsThatCannotStartAreLeftOut) {
  const VectorCase* wide = nullptr;
  for (const VectorCase& v : knownAnswers()) {
    if (v.parallelism >= 4 && (wide == nullptr || v.memoryCost > wide->memoryCost)) wide = &v;
  }
  ASSERT_NE(wide, nullptr);
  struct Row {
    int startLimit;
    uint32_t expectedThreads;
  };
  for (const Row& row : {Row{0, 1}, Row{1, 2}, Row{2, 3}}) {
    settings.threadStartLimit = row.startLimit;
    EXPECT_EQ(tagHex(paramsOf(*wide, wide->parallelism), inputsOf(*wide)), toHex(wide->tag))
        << wide->label << ", start limit " << row.startLimit;
    EXPECT_EQ(lastThreads.load(), row.expectedThreads);
  }
}

// Lane threads outlive their computation for a moment: the next one with
// as many lanes starts none, and both give the known answer.
TEST_F(Argon2Engine, LaneThreadsAreReused) {
  LaneThreadStats stats;
  settings.stats = &stats;
  const VectorCase* wide = nullptr;
  for (const VectorCase& v : knownAnswers()) {
    if (v.parallelism >= 4 && (wide == nullptr || v.memoryCost > wide->memoryCost)) wide = &v;
  }
  ASSERT_NE(wide, nullptr);
  ASSERT_EQ(tagHex(paramsOf(*wide, wide->parallelism), inputsOf(*wide)), toHex(wide->tag));
  const uint64_t started = stats.started.load();
  for (int again = 0; again < 3; ++again) {
    EXPECT_EQ(tagHex(paramsOf(*wide, wide->parallelism), inputsOf(*wide)), toHex(wide->tag));
    EXPECT_EQ(lastThreads.load(), wide->parallelism);
  }
  EXPECT_EQ(stats.started.load(), started) << "a fresh thread beside parked ones";
}

// Threads cost more than they save on small hashes: with the built-in
// threshold a tiny multi-lane hash stays on the calling thread, while a
// large one gets min(threads, lanes); the tag is the same either way.
TEST_F(Argon2Engine, SmallHashesStartNoThreads) {
  settings.minBlocksPerThread = EngineSettings().minBlocksPerThread;
  const std::vector<uint8_t> salt(16, 7);
  struct Row {
    uint32_t memoryCost, timeCost, lanes, threads, expectedThreads;
  };
  for (const Row& row : {Row{32, 1, 4, 4, 1}, Row{65536, 1, 4, 8, 4}}) {
    HashParams params;
    params.memoryCost = row.memoryCost;
    params.timeCost = row.timeCost;
    params.lanes = row.lanes;
    params.threads = 1;
    const std::string single = tagHex(params, {{}, ByteView(salt), {}, {}});
    params.threads = row.threads;
    EXPECT_EQ(tagHex(params, {{}, ByteView(salt), {}, {}}), single) << row.memoryCost;
    EXPECT_EQ(lastThreads.load(), row.expectedThreads) << row.memoryCost << " KiB";
  }
}

// Each row breaks one check, or two to show which one is tested first.
// A failed check computes nothing: the output stays untouched and no
// working memory is taken.
TEST_F(Argon2Engine, ChecksInputsInTheirFixedOrder) {
  watchWipes();

  static const uint8_t kByte = 0;
  const ByteView tooLong(&kByte, testing::kSizeOf2To32);  // never read: its check fails first
  const std::vector<uint8_t> salt8(8, 1), salt7(7, 1);
  struct Row {
    const char* what;
    uint32_t outputLen, memoryCost, timeCost, lanes, threads;
    ByteView password, salt, secret, data;
    size_t bufferLen;
    bool nullBuffer;
    ResultCode expected;
  };
  const ByteView s8(salt8), s7(salt7);
  constexpr uint32_t kBig = 0x1000000;  // 2^24, one above the lane and thread limits
  // clang-format off
  const Row rows[] = {
      {"valid",                  32, 64, 1, 2, 2, {}, s8, {}, {}, 32, false, ResultCode::Ok},
      {"T < 4",                   3, 64, 1, 2, 2, {}, s8, {}, {}, 3, false, ResultCode::OutputTooShort},
      {"|P| > 2^32-1",           32, 64, 1, 2, 2, tooLong, s8, {}, {}, 32, false, ResultCode::PasswordTooLong},
      {"|S| < 8",                32, 64, 1, 2, 2, {}, s7, {}, {}, 32, false, ResultCode::SaltTooShort},
      {"|S| > 2^32-1",           32, 64, 1, 2, 2, {}, tooLong, {}, {}, 32, false, ResultCode::SaltTooLong},
      {"|K| > 2^32-1",           32, 64, 1, 2, 2, {}, s8, tooLong, {}, 32, false, ResultCode::SecretTooLong},
      {"|X| > 2^32-1",           32, 64, 1, 2, 2, {}, s8, {}, tooLong, 32, false, ResultCode::AdTooLong},
      {"m < 8",                  32, 7, 1, 1, 1, {}, s8, {}, {}, 32, false, ResultCode::MemoryTooLittle},
      {"m < 8p",                 32, 15, 1, 2, 2, {}, s8, {}, {}, 32, false, ResultCode::MemoryTooLittle},
      {"m < 8p, p = 2^24",       32, 64, 1, kBig, 1, {}, s8, {}, {}, 32, false, ResultCode::MemoryTooLittle},
      {"8p wraps to 0",          32, 64, 1, 0x20000000, 1, {}, s8, {}, {}, 32, false, ResultCode::LanesTooMany},
      {"t = 0",                  32, 64, 0, 2, 2, {}, s8, {}, {}, 32, false, ResultCode::TimeTooSmall},
      {"p = 0",                  32, 64, 1, 0, 1, {}, s8, {}, {}, 32, false, ResultCode::LanesTooFew},
      {"p > 2^24-1",             32, 8 * kBig, 1, kBig, 1, {}, s8, {}, {}, 32, false, ResultCode::LanesTooMany},
      {"threads = 0",            32, 64, 1, 2, 0, {}, s8, {}, {}, 32, false, ResultCode::ThreadsTooFew},
      {"threads > 2^24-1",       32, 64, 1, 2, kBig, {}, s8, {}, {}, 32, false, ResultCode::ThreadsTooMany},
      {"buffer != T",            32, 64, 1, 2, 2, {}, s8, {}, {}, 31, false, ResultCode::OutputPtrMismatch},
      {"no buffer",              32, 64, 1, 2, 2, {}, s8, {}, {}, 32, true, ResultCode::OutputPtrMismatch},
      // Two failing checks: the earlier one decides.
      {"T < 4 before |S| < 8",    3, 64, 1, 2, 2, {}, s7, {}, {}, 3, false, ResultCode::OutputTooShort},
      {"|P| before |S| < 8",     32, 64, 1, 2, 2, tooLong, s7, {}, {}, 32, false, ResultCode::PasswordTooLong},
      {"|K| before |X|",         32, 64, 1, 2, 2, {}, s8, tooLong, tooLong, 32, false, ResultCode::SecretTooLong},
      {"|X| before m",           32, 7, 1, 2, 2, {}, s8, {}, tooLong, 32, false, ResultCode::AdTooLong},
      {"|S| < 8 before m",       32, 7, 1, 1, 1, {}, s7, {}, {}, 32, false, ResultCode::SaltTooShort},
      {"m before t",             32, 7, 0, 1, 1, {}, s8, {}, {}, 32, false, ResultCode::MemoryTooLittle},
      {"m before p = 0",         32, 7, 1, 0, 1, {}, s8, {}, {}, 32, false, ResultCode::MemoryTooLittle},
      {"t before p = 0",         32, 64, 0, 0, 1, {}, s8, {}, {}, 32, false, ResultCode::TimeTooSmall},
      {"p = 0 before threads",   32, 64, 1, 0, 0, {}, s8, {}, {}, 32, false, ResultCode::LanesTooFew},
      {"p > max before threads", 32, 8 * kBig, 1, kBig, 0, {}, s8, {}, {}, 32, false, ResultCode::LanesTooMany},
      {"threads before buffer",  32, 64, 1, 2, 0, {}, s8, {}, {}, 31, false, ResultCode::ThreadsTooFew},
      {"threads > max before buffer", 32, 64, 1, 2, kBig, {}, s8, {}, {}, 31, false, ResultCode::ThreadsTooMany},
  };
  // clang-format on
  int computed = 0;
  for (const Row& row : rows) {
    const bool givesTooLong =
        row.expected == ResultCode::PasswordTooLong || row.expected == ResultCode::SaltTooLong ||
        row.expected == ResultCode::SecretTooLong || row.expected == ResultCode::AdTooLong;
    if (givesTooLong && !testing::kSizesPast32Bits) continue;
    HashParams params;
    params.outputLen = row.outputLen;
    params.memoryCost = row.memoryCost;
    params.timeCost = row.timeCost;
    params.lanes = row.lanes;
    params.threads = row.threads;
    std::vector<uint8_t> out(row.bufferLen, 0xAA);
    const ResultCode rc =
        argon2Compute(params, {row.password, row.salt, row.secret, row.data},
                      row.nullBuffer ? nullptr : out.data(), out.size(), settings);
    EXPECT_EQ(static_cast<int>(rc), static_cast<int>(row.expected)) << row.what;
    if (rc == ResultCode::Ok) {
      ++computed;
    } else {
      EXPECT_EQ(out, std::vector<uint8_t>(row.bufferLen, 0xAA)) << row.what;
    }
  }
  finishWorkingMemoryWipes();
  EXPECT_EQ(wipes.load(), computed);
}

// The working memory is m' = 4p floor(m / 4p) blocks, all zero when it is
// released, while H0 still sees m itself.
TEST_F(Argon2Engine, WorkingMemoryIsRoundedDownAndWipedBeforeRelease) {
  watchWipes();
  const std::vector<uint8_t> salt(8, 3);
  struct Row {
    uint32_t memoryCost, lanes;
    size_t blocks;
  };
  std::vector<std::string> tags;
  for (const Row& row :
       {Row{64, 1, 64}, Row{65, 1, 64}, Row{67, 1, 64}, Row{100, 3, 96}, Row{127, 4, 112}}) {
    HashParams params;
    params.memoryCost = row.memoryCost;
    params.timeCost = 1;
    params.lanes = row.lanes;
    params.threads = row.lanes;
    lastWipedSize = 0;
    lastWipedZero = false;
    tags.push_back(tagHex(params, {{}, ByteView(salt), {}, {}}));
    EXPECT_EQ(lastWipedSize, row.blocks * 1024)
        << row.memoryCost << " KiB, " << row.lanes << " lanes";
    EXPECT_TRUE(lastWipedZero) << row.memoryCost << " KiB, " << row.lanes << " lanes";
  }
  EXPECT_NE(tags[0], tags[1]);
  EXPECT_NE(tags[1], tags[2]);
}

// Where sizes have 32 bits, memory costs of 2 GiB and more do not fit in one
// object: each is an allocation error with nothing allocated, never a size
// wrapped to a small piece that the fill would then overrun.
TEST_F(Argon2Engine, MemoryCostsPastTheAddressSpaceAreRefused) {
  if (testing::kSizesPast32Bits) GTEST_SKIP() << "every memory cost has a size here";
  watchWipes();
  const std::vector<uint8_t> salt(8, 3);
  // In KiB: 2 GiB, 3 GiB, 4 GiB less a block, 4 GiB + 64 KiB (whose bytes
  // wrap to 64 KiB), and the largest.
  for (const uint32_t memoryCost : {1u << 21, 3u << 20, (1u << 22) - 4, (1u << 22) + 64, ~0u}) {
    HashParams params;
    params.memoryCost = memoryCost;
    params.timeCost = 1;
    uint8_t out[32];
    EXPECT_EQ(argon2Compute(params, {{}, ByteView(salt), {}, {}}, out, sizeof out, settings),
              ResultCode::MemoryAllocationError)
        << memoryCost << " KiB";
  }
  EXPECT_EQ(wipes.load(), 0);
}

// A refused allocation is a result, not a crash: in a child whose address
// space is capped just above what it already uses, a 1 GiB memory cost
// must come back as -22. The child reports the code as its exit status.
TEST_F(Argon2Engine, RefusedWorkingMemoryGivesAllocationError) {
#ifdef _WIN32
  GTEST_SKIP() << "no fork or address-space limit on Windows; the module allocator's "
                  "refusal of what cannot be committed is tested there";
#elif defined(__APPLE__)
  GTEST_SKIP() << "macOS does not apply an address-space limit to mappings";
#else
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
      std::fclose(statm);
    }
    if (pages <= 0) _exit(100);
    const rlim_t cap = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (rlim_t{256} << 20);
    const rlimit limit{cap, cap};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(101);
    // qemu-user accepts the limit but does not apply it.
    void* probe = mmap(nullptr, cap, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (probe != MAP_FAILED) _exit(102);
    const std::vector<uint8_t> salt(8, 3);
    HashParams params;
    params.memoryCost = 1u << 20;  // 1 GiB
    params.timeCost = 1;
    uint8_t out[32];
    const ResultCode rc = argon2Compute(params, {{}, ByteView(salt), {}, {}}, out, sizeof out);
    _exit(-static_cast<int>(rc));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "child died with status " << status;
  if (WEXITSTATUS(status) == 102) GTEST_SKIP() << "the address-space limit is not enforced here";
  EXPECT_EQ(WEXITSTATUS(status), -static_cast<int>(ResultCode::MemoryAllocationError));
#endif
}

// A child forked while lane threads are parked (and the wiper waits for
// work) inherits their lock and condition but none of the threads: its own
// p > 1 hashes must run and end as in the parent. A parent thread that
// hashes while the children fork keeps threads parking and waking around
// each fork. A child that does not end in time is a hang.
#if defined(__SANITIZE_THREAD__)
#define FAST_ARGON2_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define FAST_ARGON2_UNDER_TSAN 1
#endif
#endif
TEST_F(Argon2Engine, ForkedChildHashesWithLanes) {
#ifdef _WIN32
  GTEST_SKIP() << "no fork on Windows";
#elif defined(FAST_ARGON2_UNDER_TSAN)
  GTEST_SKIP() << "ThreadSanitizer starts no thread in a child of a threaded process";
#elif defined(ARGON2_TESTS_EMULATED)
  GTEST_SKIP() << "qemu-user fails when the child of a threaded program starts threads";
#else
  const std::vector<uint8_t> salt(16, 5);
  HashParams params;
  params.memoryCost = 8192;  // pieces the wiper takes
  params.timeCost = 1;
  params.lanes = 4;
  params.threads = 4;
  EngineSettings threaded;
  threaded.minBlocksPerThread = 0;
  const std::string expected = tagHex(params, {{}, ByteView(salt), {}, {}});
  ASSERT_EQ(expected.size(), 64u);
  std::atomic<bool> stop{false};
  std::thread busy([&] {
    uint8_t out[32];
    while (!stop.load())
      argon2Compute(params, {{}, ByteView(salt), {}, {}}, out, sizeof out, threaded);
  });
  constexpr int kChildren = 20;
  std::vector<pid_t> children;
  for (int i = 0; i < kChildren; ++i) {
    usleep(5000);
    const pid_t child = fork();
    if (child == 0) {
      alarm(60);  // a hang ends as SIGALRM, not as a stuck test (emulators are slow)
      for (int round = 0; round < 3; ++round) {
        std::vector<uint8_t> out(32);
        if (argon2Compute(params, {{}, ByteView(salt), {}, {}}, out.data(), out.size(), threaded) !=
                ResultCode::Ok ||
            toHex(out) != expected) {
          _exit(1);
        }
      }
      _exit(0);
    }
    if (child > 0) children.push_back(child);
  }
  stop = true;
  busy.join();
  int ended = 0;
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) ++ended;
  }
  EXPECT_EQ(children.size(), static_cast<size_t>(kChildren));
  EXPECT_EQ(ended, kChildren) << "children that hashed and ended";
#endif
}

}  // namespace
}  // namespace fastargon2
