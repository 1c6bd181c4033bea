#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/salt.h"
#include "core/salt_testing.h"
#include "support/test_support.h"

namespace argon2native {
namespace {

using argon2native::testing::toHex;

std::string hexOf(const DrawnSalt& salt) { return toHex(salt.data(), salt.size()); }

// Turns the entropy source off for one scope, whatever the test's outcome.
struct FailingEntropySource {
  FailingEntropySource() { salt_testing::failEntropySource(true); }
  ~FailingEntropySource() { salt_testing::failEntropySource(false); }
};

TEST(Salt, ChaCha20BlockMatchesRfc8439) {
  // RFC 8439 section 2.3.2: key 00..1f, nonce 00:00:00:09:00:00:00:4a:00:00:00:00, counter 1.
  uint32_t key[8];
  for (uint32_t i = 0; i < 8; ++i) {
    key[i] = (4 * i) | ((4 * i + 1) << 8) | ((4 * i + 2) << 16) | ((4 * i + 3) << 24);
  }
  const uint32_t nonce[3] = {0x09000000, 0x4a000000, 0};
  uint8_t block[64];
  salt_testing::chacha20Block(key, 1, nonce, block);
  EXPECT_EQ(toHex(block, sizeof block),
            "10f1e7e4d13b5915500fdd1fa32071c4c7d1f4c733c068030422aa9ac3d46c4e"
            "d2826446079faa0914c2d705d98b02a2b5129cd1de164eb9cbd083e8a2503c4e");
}

TEST(Salt, DrawsAreDistinctAcrossRefillsAndReseeds) {
  std::set<std::string> seen;
  const uint32_t draws = 2 * salt_testing::saltsPerReseed() + 7;
  for (uint32_t i = 0; i < draws; ++i) {
    DrawnSalt salt;
    ASSERT_EQ(drawSalt(salt), ResultCode::Ok);
    EXPECT_TRUE(seen.insert(hexOf(salt)).second) << "repeated salt at draw " << i;
  }
}

TEST(Salt, ThreadsHaveIndependentGenerators) {
  constexpr int kThreads = 8;
  constexpr int kDraws = 200;
  std::vector<std::vector<std::string>> results(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&results, t] {
      for (int i = 0; i < kDraws; ++i) {
        DrawnSalt salt;
        if (drawSalt(salt) != ResultCode::Ok) return;
        results[t].push_back(hexOf(salt));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  std::set<std::string> seen;
  for (const auto& perThread : results) {
    ASSERT_EQ(perThread.size(), size_t{kDraws});
    for (const auto& salt : perThread) EXPECT_TRUE(seen.insert(salt).second) << salt;
  }
}

TEST(Salt, FailingSourceAtFirstUseGivesEntropySourceFailed) {
  FailingEntropySource failing;
  // A fresh thread has no generator yet, so its first draw must seed.
  ResultCode code = ResultCode::Ok;
  DrawnSalt salt;
  salt.fill(0xAA);
  std::thread([&] { code = drawSalt(salt); }).join();
  EXPECT_EQ(code, ResultCode::EntropySourceFailed);
  EXPECT_EQ(hexOf(salt), std::string(32, '0')) << "no partial output on failure";

  salt_testing::discardThreadGenerator();
  EXPECT_EQ(drawSalt(salt), ResultCode::EntropySourceFailed);
}

TEST(Salt, GeneratorRekeysFromTheSourceAndFailsWhenItCannot) {
  salt_testing::discardThreadGenerator();
  DrawnSalt salt;
  ASSERT_EQ(drawSalt(salt), ResultCode::Ok);  // seeds now
  {
    FailingEntropySource failing;
    // Output until the next re-keying needs no entropy; the re-keying does.
    for (uint32_t i = 1; i < salt_testing::saltsPerReseed(); ++i) {
      ASSERT_EQ(drawSalt(salt), ResultCode::Ok) << i;
    }
    EXPECT_EQ(drawSalt(salt), ResultCode::EntropySourceFailed);
    EXPECT_EQ(drawSalt(salt), ResultCode::EntropySourceFailed) << "each draw retries the source";
  }
  EXPECT_EQ(drawSalt(salt), ResultCode::Ok) << "recovers once the source works";
}

TEST(Salt, ForkedChildDoesNotRepeatItsParentsSalts) {
  DrawnSalt salt;
  ASSERT_EQ(drawSalt(salt), ResultCode::Ok);  // the parent's generator is seeded
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    DrawnSalt mine;
    const bool ok = drawSalt(mine) == ResultCode::Ok;
    const ssize_t written = ok ? write(fds[1], mine.data(), mine.size()) : -1;
    _exit(written == static_cast<ssize_t>(mine.size()) ? 0 : 1);
  }
  close(fds[1]);
  DrawnSalt fromChild{};
  ASSERT_EQ(read(fds[0], fromChild.data(), fromChild.size()), static_cast<ssize_t>(fromChild.size()));
  close(fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  DrawnSalt mine;
  ASSERT_EQ(drawSalt(mine), ResultCode::Ok);
  EXPECT_NE(hexOf(mine), hexOf(fromChild));
}

}  // namespace
}  // namespace argon2native
