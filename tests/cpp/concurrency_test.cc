// Many computations at once, as the Node-API pool runs them: several
// threads each hash, hash raw and verify known answers while every
// multi-lane computation starts engine threads of its own, and others hash
// with drawn salts. Every answer must be the known one and drawn salts must
// never repeat. Under ThreadSanitizer (scripts/ci/tsan.sh) this is the test that
// puts concurrent computations, the kernel pointer and the per-thread salt
// generators side by side.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/hash_operations.h"
#include "support/known_answer_inputs.h"
#include "support/test_support.h"

namespace fastargon2 {
namespace {

constexpr ResultCeiling kAnyResult{UINT64_MAX, UINT64_MAX};

using fastargon2::testing::knownAnswers;
using fastargon2::testing::optionsFor;
using fastargon2::testing::VectorCase;
using fastargon2::testing::view;

// Every multi-lane computation starts its threads, however small.
OperationSettings threaded() {
  OperationSettings settings;
  settings.engine.minBlocksPerThread = 0;
  return settings;
}

TEST(Concurrency, SimultaneousComputationsGiveTheKnownAnswers) {
  std::vector<VectorCase> cases;
  for (const VectorCase& c : knownAnswers()) {
    if (c.data.empty() && c.memoryCost <= 512) cases.push_back(c);
  }
  ASSERT_FALSE(cases.empty());

  constexpr int kThreads = 6;
  const OperationSettings settings = threaded();
  std::atomic<int> wrong{0};
  std::atomic<int> done{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Each thread walks the cases from its own starting point, so
      // different parameter sets overlap in time.
      for (size_t k = 0; k < cases.size(); ++k) {
        const VectorCase& c = cases[(k + static_cast<size_t>(t) * 3) % cases.size()];
        const OptionValues options = optionsFor(c);
        MiString encoded;
        if (computeEncodedHash(view(c.password), options, kAnyResult, encoded, settings) !=
                ResultCode::Ok ||
            std::string(encoded.data(), encoded.size()) != c.encoded) {
          ++wrong;
        }
        SecureBytes raw;
        if (computeRawHash(view(c.password), options, kAnyResult, raw, settings) !=
                ResultCode::Ok ||
            std::vector<uint8_t>(raw.data(), raw.data() + raw.size()) != c.tag) {
          ++wrong;
        }
        OptionValues secretOnly;
        secretOnly.secret = view(c.secret);
        bool matches = false;
        if (verifyEncodedHash(c.encoded, view(c.password), secretOnly, matches, settings) !=
                ResultCode::Ok ||
            !matches) {
          ++wrong;
        }
        ++done;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(done.load(), kThreads * static_cast<int>(cases.size()));
}

TEST(Concurrency, DrawnSaltsNeverRepeatAcrossThreads) {
  constexpr int kThreads = 8;
  const OperationSettings settings = threaded();
  constexpr int kPerThread = 50;
  std::mutex mutex;
  std::set<std::string> salts;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      OptionValues options;
      options.memoryCost = 32;
      options.timeCost = 1;
      options.parallelism = 4;
      for (int i = 0; i < kPerThread; ++i) {
        MiString encoded;
        if (computeEncodedHash(ByteView(), options, kAnyResult, encoded, settings) !=
            ResultCode::Ok) {
          ++failures;
          continue;
        }
        // "$argon2id$v=19$m=32,t=1,p=4$<salt>$<tag>": the salt field.
        const std::string text(encoded.data(), encoded.size());
        const size_t end = text.rfind('$');
        const size_t start = text.rfind('$', end - 1) + 1;
        std::lock_guard<std::mutex> lock(mutex);
        salts.insert(text.substr(start, end - start));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(salts.size(), static_cast<size_t>(kThreads * kPerThread));
}

}  // namespace
}  // namespace fastargon2
