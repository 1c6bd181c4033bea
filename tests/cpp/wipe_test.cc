// Proof that key material is zero when it goes back to the allocator: the
// engine's working memory, the raw output inside the encoded-hash operation,
// the tag a raw hash hands out, and the tag recomputed by verification.
// Every block released through the module allocator is inspected at the
// moment of release, so a buffer that skipped its wipe, or a copy of a tag
// that nobody wiped, is caught whichever path released it. Large working
// memory is wiped by the wiper thread after the result: each check first
// waits for every piece handed over.
// The inspector is the module allocator's (setReleaseInspector).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "core/engine/argon2_engine.h"
#include "core/hash_operations.h"
#include "core/memory/memory_wiper.h"
#include "core/memory/module_allocator.h"
#include "support/known_answer_inputs.h"
#include "support/test_support.h"

namespace fastargon2 {
namespace {

constexpr ResultCeiling kAnyResult{UINT64_MAX, UINT64_MAX};

using fastargon2::testing::knownAnswers;
using fastargon2::testing::optionsFor;
using fastargon2::testing::paramsOf;
using fastargon2::testing::VectorCase;
using fastargon2::testing::view;

// What the inspector looks for, set before it is installed. Fixed storage:
// the inspector runs inside moduleFree and must not allocate.
struct Watch {
  uint8_t secret[1024];
  size_t secretSize = 0;
  size_t workingBytes = 0;  // blocks at least this large are working memory
  std::atomic<int> releases{0};
  std::atomic<int> blocksWithSecret{0};
  std::atomic<int> workingBlocks{0};
  std::atomic<int> dirtyWorkingBlocks{0};
};
Watch gWatch;

bool allZero(const uint8_t* bytes, size_t size) {
  uint8_t any = 0;
  for (size_t i = 0; i < size; ++i) any |= bytes[i];
  return any == 0;
}

void inspect(const void* block, size_t usableSize) {
  const auto* bytes = static_cast<const uint8_t*>(block);
  gWatch.releases.fetch_add(1);
  const uint8_t* end = bytes + usableSize;
  if (gWatch.secretSize != 0 &&
      std::search(bytes, end, gWatch.secret, gWatch.secret + gWatch.secretSize) != end) {
    gWatch.blocksWithSecret.fetch_add(1);
  }
  if (gWatch.workingBytes != 0 && usableSize >= gWatch.workingBytes) {
    gWatch.workingBlocks.fetch_add(1);
    if (!allZero(bytes, gWatch.workingBytes)) gWatch.dirtyWorkingBlocks.fetch_add(1);
  }
}

// Installs the inspector for one scope, watching for `secret` and for
// working memory of m' blocks.
class Watching {
 public:
  Watching(const std::vector<uint8_t>& secret, const VectorCase& c) {
    EXPECT_LE(secret.size(), sizeof gWatch.secret);
    gWatch.secretSize = std::min(secret.size(), sizeof gWatch.secret);
    std::memcpy(gWatch.secret, secret.data(), gWatch.secretSize);
    const uint64_t quantum = 4ULL * c.parallelism;
    gWatch.workingBytes = static_cast<size_t>(c.memoryCost / quantum * quantum) * 1024;
    gWatch.releases = 0;
    gWatch.blocksWithSecret = 0;
    gWatch.workingBlocks = 0;
    gWatch.dirtyWorkingBlocks = 0;
    setReleaseInspector(inspect);
  }
  ~Watching() { setReleaseInspector(nullptr); }
  Watching(const Watching&) = delete;
  Watching& operator=(const Watching&) = delete;
};

// A spread of cases: every variant and version, one lane and several, short
// and long tags, and a few large enough for the wiper thread; only the ones
// without associated data can be hashed.
std::vector<VectorCase> someCases() {
  std::vector<VectorCase> selected;
  size_t small = 0, large = 0;
  for (const VectorCase& c : knownAnswers()) {
    if (!c.data.empty()) continue;
    if (c.memoryCost <= 1024 && small < 12) {
      selected.push_back(c);
      ++small;
    } else if (c.memoryCost >= 4096 && large < 3) {
      selected.push_back(c);
      ++large;
    }
  }
  EXPECT_GT(large, 0u) << "no known answer large enough for the wiper";
  return selected;
}

class Wipe : public ::testing::TestWithParam<bool> {
 protected:
  // With the parameter set, every multi-lane computation starts its threads,
  // so blocks released on other threads are seen too.
  void SetUp() override {
    if (GetParam()) settings.engine.minBlocksPerThread = 0;
  }
  OperationSettings settings;
};

TEST_P(Wipe, EncodedHashLeavesNeitherTagNorWorkingMemory) {
  for (const VectorCase& c : someCases()) {
    SCOPED_TRACE(c.label);
    MiString encoded;
    {
      Watching watch(c.tag, c);
      ASSERT_EQ(computeEncodedHash(view(c.password), optionsFor(c), kAnyResult, encoded, settings),
                ResultCode::Ok);
      finishWorkingMemoryWipes();
      EXPECT_EQ(gWatch.blocksWithSecret.load(), 0) << "a released block still held the raw tag";
      EXPECT_GE(gWatch.workingBlocks.load(), 1) << "the working memory was never seen released";
      EXPECT_EQ(gWatch.dirtyWorkingBlocks.load(), 0) << "working memory released unwiped";
    }
    EXPECT_EQ(std::string(encoded.data(), encoded.size()), c.encoded);
  }
}

TEST_P(Wipe, RawHashTagIsWipedWhenItsOwnerLetsGo) {
  for (const VectorCase& c : someCases()) {
    SCOPED_TRACE(c.label);
    Watching watch(c.tag, c);
    {
      SecureBytes out;
      ASSERT_EQ(computeRawHash(view(c.password), optionsFor(c), kAnyResult, out, settings),
                ResultCode::Ok);
      finishWorkingMemoryWipes();
      ASSERT_EQ(out.size(), c.tag.size());
      EXPECT_EQ(std::memcmp(out.data(), c.tag.data(), out.size()), 0);
      EXPECT_EQ(gWatch.dirtyWorkingBlocks.load(), 0);
    }
    EXPECT_EQ(gWatch.blocksWithSecret.load(), 0) << "the handed-out tag was released unwiped";
  }
}

TEST_P(Wipe, VerificationWipesTheRecomputedTag) {
  for (const VectorCase& c : someCases()) {
    SCOPED_TRACE(c.label);
    OptionValues options;
    options.secret = view(c.secret);

    // Match: the stored tag (public, from the string) is released once; a
    // second block holding it would be the recomputed tag left unwiped.
    {
      Watching watch(c.tag, c);
      bool matches = false;
      ASSERT_EQ(verifyEncodedHash(c.encoded, view(c.password), options, matches, settings),
                ResultCode::Ok);
      finishWorkingMemoryWipes();
      EXPECT_TRUE(matches);
      EXPECT_EQ(gWatch.blocksWithSecret.load(), 1) << "the recomputed tag outlived verification";
      EXPECT_EQ(gWatch.dirtyWorkingBlocks.load(), 0);
    }

    // Mismatch: the tag of the wrong password must not survive anywhere.
    std::vector<uint8_t> wrong = c.password;
    wrong.push_back('!');
    std::vector<uint8_t> wrongTag(c.outputLen);
    ASSERT_EQ(argon2Compute(paramsOf(c, 1),
                            EngineInputs{view(wrong), view(c.salt), view(c.secret), ByteView()},
                            wrongTag.data(), wrongTag.size()),
              ResultCode::Ok);
    finishWorkingMemoryWipes();
    {
      Watching watch(wrongTag, c);
      bool matches = true;
      ASSERT_EQ(verifyEncodedHash(c.encoded, view(wrong), options, matches, settings),
                ResultCode::Ok);
      finishWorkingMemoryWipes();
      EXPECT_FALSE(matches);
      EXPECT_EQ(gWatch.blocksWithSecret.load(), 0) << "the recomputed tag outlived verification";
      EXPECT_GE(gWatch.workingBlocks.load(), 1);
      EXPECT_EQ(gWatch.dirtyWorkingBlocks.load(), 0);
    }
  }
}

TEST_P(Wipe, SecureBytesWipeOnResetAndOnMoveAssignment) {
  const std::vector<uint8_t> key(48, 0xA5);
  VectorCase none{};
  none.parallelism = 1;
  Watching watch(key, none);
  {
    SecureBytes first(key.data(), key.size());
    SecureBytes second(key.data(), key.size());
    first = std::move(second);  // the storage `first` held is released here
    SecureBytes third(key.data(), key.size());
    uint8_t* raw = third.release();
    releaseSecure(raw, key.size());
  }  // and `first`'s new storage here
  EXPECT_EQ(gWatch.releases.load(), 3);
  EXPECT_EQ(gWatch.blocksWithSecret.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Threads, Wipe, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& row) {
                           return row.param ? std::string("ExtraThreads")
                                            : std::string("OneThread");
                         });

}  // namespace
}  // namespace fastargon2
