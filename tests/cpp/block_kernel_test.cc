#include "core/engine/block_kernel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/engine/argon2_engine.h"
#include "core/enumerations.h"
#include "support/known_answer_inputs.h"
#include "support/test_support.h"

namespace fastargon2 {
namespace {

using testing::inputsOf;
using testing::knownAnswers;
using testing::paramsOf;
using testing::toHex;

// The load-time choice is the widest kernel this CPU runs, and a kernel
// the CPU cannot run is never handed out.
TEST(KernelChoice, TakesTheWidestSupportedKernel) {
  BlockKernel widest = BlockKernel::Portable;
  for (int k = 0; k < kBlockKernelCount; ++k) {
    const auto kernel = static_cast<BlockKernel>(k);
    if (blockKernelSupported(kernel)) {
      widest = kernel;
    } else {
      EXPECT_EQ(blockKernelFunction(kernel), nullptr) << blockKernelName(kernel);
    }
  }
  EXPECT_EQ(activeBlockKernel(), widest) << blockKernelName(activeBlockKernel());
  EXPECT_EQ(chooseBlockKernel(platform::readCpuIdWords()), widest);
}

#if defined(__x86_64__)

constexpr uint32_t kOsxsaveAvx = (1u << 27) | (1u << 28);
constexpr uint32_t kAvx2Bit = 1u << 5;
constexpr uint32_t kAvx512Bits = kAvx2Bit | (1u << 16) | (1u << 30) | (1u << 31);  // F, BW, VL

struct ChoiceCase {
  const char* label;
  platform::CpuIdWords words;
  BlockKernel expected;
};

// The CPU bits alone never decide: the OS must also save the registers.
TEST(KernelChoice, FollowsTheCpuBitsAndTheStateTheOsSaves) {
  const ChoiceCase cases[] = {
      {"nothing", {0, 0, 0}, BlockKernel::Portable},
      {"full AVX-512", {kOsxsaveAvx, kAvx512Bits, 0xE7}, BlockKernel::Avx512},
      {"AVX-512F without VL", {kOsxsaveAvx, kAvx2Bit | (1u << 16), 0xE7}, BlockKernel::Avx2},
      {"AVX-512 bits, ZMM state off", {kOsxsaveAvx, kAvx512Bits, 0x07}, BlockKernel::Avx2},
      {"AVX-512 bits, opmask state off", {kOsxsaveAvx, kAvx512Bits, 0xC7}, BlockKernel::Avx2},
      {"AVX-512 bits, ZMM16-31 state off", {kOsxsaveAvx, kAvx512Bits, 0x67}, BlockKernel::Avx2},
      {"AVX2", {kOsxsaveAvx, kAvx2Bit, 0x07}, BlockKernel::Avx2},
      {"AVX2 bit, YMM state off", {kOsxsaveAvx, kAvx2Bit, 0x03}, BlockKernel::Portable},
      {"AVX-512 bits, YMM state off", {kOsxsaveAvx, kAvx512Bits, 0xE3}, BlockKernel::Portable},
      {"OSXSAVE clear", {1u << 28, kAvx512Bits, 0xE7}, BlockKernel::Portable},
      {"AVX clear", {1u << 27, kAvx512Bits, 0xE7}, BlockKernel::Portable},
  };
  for (const ChoiceCase& c : cases) {
#ifdef FAST_ARGON2_NO_AVX512
    // A build without the AVX-512 kernel takes the next widest.
    const BlockKernel expected = c.expected == BlockKernel::Avx512 ? BlockKernel::Avx2 : c.expected;
#else
    const BlockKernel expected = c.expected;
#endif
    EXPECT_EQ(chooseBlockKernel(c.words), expected)
        << c.label << ": " << blockKernelName(chooseBlockKernel(c.words));
  }
}

#elif defined(__aarch64__)

TEST(KernelChoice, TakesNeonOnAnyAarch64) {
  EXPECT_EQ(chooseBlockKernel(platform::CpuIdWords{}), BlockKernel::Neon);
  EXPECT_FALSE(blockKernelRunsOn(BlockKernel::Avx2, {~0u, ~0u, ~uint64_t{0}}));
}

#endif

class EachKernel : public ::testing::TestWithParam<BlockKernel> {
 protected:
  void SetUp() override {
    if (!blockKernelSupported(GetParam())) {
      GTEST_SKIP() << blockKernelName(GetParam()) << " is not supported on this CPU";
    }
  }
};

std::string kernelName(const ::testing::TestParamInfo<BlockKernel>& info) {
  return blockKernelName(info.param);
}

// Random blocks, plus blocks of all ones and zeros where the carries of the
// additions and the 32-bit products are at their extremes.
void fill(Block& block, std::mt19937_64& random, int trial) {
  for (uint64_t& word : block.v) {
    word = trial == 0 ? ~uint64_t{0} : trial == 1 ? 0 : random();
  }
}

using VectorKernels = EachKernel;

struct WordSeen : Word0Hint {
  int calls = 0;
  uint64_t word = 0;
  WordSeen() {
    notify = [](Word0Hint* self, uint64_t word0) {
      auto* seen = static_cast<WordSeen*>(self);
      ++seen->calls;
      seen->word = word0;
    };
  }
};

TEST_P(VectorKernels, EqualsThePortableKernelBitForBit) {
  const CompressFn kernel = blockKernelFunction(GetParam());
  ASSERT_NE(kernel, nullptr);
  std::mt19937_64 random(20240607);
  for (int trial = 0; trial < 500; ++trial) {
    Block prev, ref, old;
    // The first two trials give R = prev ^ ref all ones, then all zeros.
    fill(prev, random, trial);
    fill(ref, random, trial < 2 ? 1 : trial);
    fill(old, random, trial);
    for (int mode = 0; mode < 4; ++mode) {
      // A kernel may order its work differently when nobody listens for
      // word 0: both orders are checked.
      const bool xorInto = (mode & 1) != 0;
      const bool withHint = (mode & 2) != 0;
      Block expected = old, actual = old;
      compressPortable(&prev, &ref, &expected, xorInto, nullptr);
      WordSeen seen;
      kernel(&prev, &ref, &actual, xorInto, withHint ? &seen : nullptr);
      ASSERT_EQ(toHex(reinterpret_cast<const uint8_t*>(actual.v), kBlockBytes),
                toHex(reinterpret_cast<const uint8_t*>(expected.v), kBlockBytes))
          << "trial " << trial << (xorInto ? ", xor" : ", overwrite")
          << (withHint ? ", hint" : ", no hint");
      // The early word 0, if reported, is the final one, and reported once.
      ASSERT_LE(seen.calls, 1);
      if (seen.calls == 1) {
        ASSERT_EQ(seen.word, expected.v[0]) << "trial " << trial;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, VectorKernels,
                         ::testing::Values(BlockKernel::Avx2, BlockKernel::Avx512,
                                           BlockKernel::Neon, BlockKernel::Simd128),
                         kernelName);

using ForcedKernel = EachKernel;

TEST_P(ForcedKernel, ReproducesEveryKnownAnswer) {
  EngineSettings settings;
  settings.compress = blockKernelFunction(GetParam());
  ASSERT_NE(settings.compress, nullptr);
  for (const testing::VectorCase& v : knownAnswers()) {
    std::vector<uint8_t> out(v.outputLen);
    const ResultCode rc =
        argon2Compute(paramsOf(v, v.parallelism), inputsOf(v), out.data(), out.size(), settings);
    ASSERT_EQ(rc, ResultCode::Ok) << v.label;
    EXPECT_EQ(toHex(out), toHex(v.tag)) << v.label;
  }
}

std::atomic<uint64_t> gCounted{0};
void countingPortable(const Block* prev, const Block* ref, Block* next, bool xorInto,
                      Word0Hint* hint) {
  gCounted.fetch_add(1, std::memory_order_relaxed);
  compressPortable(prev, ref, next, xorInto, hint);
}

// The settings' kernel computes every block but the first two of each
// lane (and the addresses of data-independent ones), in place of the one
// chosen at load.
TEST(SettingsKernel, IsTheOneThatRuns) {
  const testing::VectorCase& v = knownAnswers().front();
  EngineSettings settings;
  settings.compress = countingPortable;
  gCounted = 0;
  std::vector<uint8_t> out(v.outputLen);
  ASSERT_EQ(
      argon2Compute(paramsOf(v, v.parallelism), inputsOf(v), out.data(), out.size(), settings),
      ResultCode::Ok);
  EXPECT_EQ(toHex(out), toHex(v.tag)) << v.label;
  const uint64_t quantum = 4ULL * v.parallelism;
  const uint64_t blocks = v.memoryCost / quantum * quantum;
  EXPECT_GE(gCounted.load(), blocks * v.timeCost - 2ULL * v.parallelism) << v.label;
}

INSTANTIATE_TEST_SUITE_P(Kernels, ForcedKernel,
                         ::testing::Values(BlockKernel::Portable, BlockKernel::Avx2,
                                           BlockKernel::Avx512, BlockKernel::Neon,
                                           BlockKernel::Simd128),
                         kernelName);

}  // namespace
}  // namespace fastargon2
