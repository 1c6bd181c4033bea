#include "core/salt.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace fastargon2 {
namespace {

using fastargon2::testing::toHex;

std::string hexOf(const DrawnSalt& salt) { return toHex(salt.data(), salt.size()); }

// A source that writes half of what it is asked for, then fails: what a
// generator interrupted mid-read leaves behind.
bool failHalfway(void*, uint8_t* out, size_t size) {
  for (size_t i = 0; i < size / 2; ++i) out[i] = 0x5C;
  return false;
}

TEST(Salt, ManyDrawsNeverRepeat) {
  std::set<std::string> seen;
  for (int i = 0; i < 10000; ++i) {
    DrawnSalt salt;
    ASSERT_EQ(drawSalt(salt), ResultCode::Ok);
    EXPECT_TRUE(seen.insert(hexOf(salt)).second) << "repeated salt at draw " << i;
  }
}

TEST(Salt, ThreadsDrawDistinctSalts) {
  constexpr int kThreads = 8;
  constexpr int kDraws = 200;
  std::vector<std::vector<std::string>> results(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&results, t] {
      for (int i = 0; i < kDraws; ++i) {
        DrawnSalt salt;
        // A failed draw just ends the thread; the short result list then fails the size check
        // after the joins. Each thread appends only to its own preallocated slot, so no lock is
        // needed.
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

TEST(Salt, FailingSourceGivesEntropySourceFailedAndNoPartialSalt) {
  DrawnSalt salt;
  // The fill tells the outcomes apart: aa bytes would mean the buffer was left alone, 5c bytes
  // that partial output was kept, and only zeros that it was cleared.
  salt.fill(0xAA);
  EXPECT_EQ(drawSalt(salt, EntropySource{failHalfway, nullptr}), ResultCode::EntropySourceFailed);
  EXPECT_EQ(hexOf(salt), std::string(32, '0')) << "no partial output on failure";
  EXPECT_EQ(drawSalt(salt), ResultCode::Ok) << "the system's source is the default";
}

TEST(Salt, ForkedChildDoesNotRepeatItsParentsSalts) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no fork: a new process shares no generator state";
#else
  DrawnSalt salt;
  // Drawing before the fork matters: any generator state kept in the process then exists already
  // and is copied into the child.
  ASSERT_EQ(drawSalt(salt), ResultCode::Ok);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    DrawnSalt mine;
    const bool ok = drawSalt(mine) == ResultCode::Ok;
    const ssize_t written = ok ? write(fds[1], mine.data(), mine.size()) : -1;
    // _exit skips the exit handlers and stdio flushing inherited from the parent, so the child
    // cannot print or finish the test run a second time.
    _exit(written == static_cast<ssize_t>(mine.size()) ? 0 : 1);
  }
  // With the parent's write end closed, a child that dies without writing gives end of file here
  // instead of blocking the read forever.
  close(fds[1]);
  DrawnSalt fromChild{};
  ASSERT_EQ(read(fds[0], fromChild.data(), fromChild.size()),
            static_cast<ssize_t>(fromChild.size()));
  close(fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  DrawnSalt mine;
  ASSERT_EQ(drawSalt(mine), ResultCode::Ok);
  EXPECT_NE(hexOf(mine), hexOf(fromChild));
#endif
}

}  // namespace
}  // namespace fastargon2
