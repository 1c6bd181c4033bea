// What a hash leaves on the stack of the thread that ran it. The stack
// below the test's frame is first painted with a marker; after the hash, it
// may hold the marker, zeros and the odd pointer, counter or canary, but not
// the pseudo-random words of blocks (a kernel alone keeps up to 2 KiB).
#include "core/memory/stack_wipe.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "core/engine/argon2_engine.h"
#include "core/engine/block_kernel.h"

namespace fastargon2 {
namespace {

// Twice what the wipe covers: the probe reaches past everything the hash touched.
constexpr size_t kProbeWords = 2 * kStackWipeBytes / sizeof(uint64_t);
constexpr uint64_t kPaint = 0x5a5a5a5a5a5a5a5aULL;

// Called from the same frame, each of these lays its array over the stack
// that the hash below used.
[[gnu::noinline]] void paintStack() {
  volatile uint64_t area[kProbeWords];
  for (size_t i = 0; i < kProbeWords; ++i) area[i] = kPaint;
  asm volatile("" : : "r"(area) : "memory");
}

// A block word is as likely as not to have any of its top 16 bits set and
// cleared; the stack's other words are mostly small numbers, or addresses
// (top 16 bits all clear or all set).
[[gnu::noinline]] size_t blockLikeWords() {
  volatile uint64_t area[kProbeWords];
  // Uninitialised on purpose: it holds what the earlier calls left.
  asm volatile("" : : "r"(area) : "memory");
  size_t count = 0;
  for (size_t i = 0; i < kProbeWords; ++i) {
    const uint64_t word = area[i];
    const uint64_t top = word >> 48;
    if (word != kPaint && top != 0 && top != 0xffff) ++count;
  }
  return count;
}

[[gnu::noinline]] ResultCode hashWith(BlockKernel kernel, uint32_t variant) {
  EngineSettings settings;
  settings.compress = blockKernelFunction(kernel);
  HashParams params;
  params.variant = variant;
  params.memoryCost = 64;
  params.timeCost = 2;
  params.lanes = 1;
  params.threads = 1;
  params.outputLen = 32;
  const uint8_t password[] = "correct horse battery staple";
  const uint8_t salt[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const EngineInputs inputs{
      ByteView(password, sizeof password - 1), ByteView(salt, sizeof salt), {}, {}};
  uint8_t tag[32];
  return argon2Compute(params, inputs, tag, sizeof tag, settings);
}

TEST(StackWipe, NoBlockDataIsLeftOnTheStackOfTheThreadThatHashed) {
  for (int k = 0; k < kBlockKernelCount; ++k) {
    const auto kernel = static_cast<BlockKernel>(k);
    if (!blockKernelSupported(kernel)) continue;
    for (const uint32_t variant : {0u, 2u}) {  // Argon2d, Argon2id
      paintStack();
      ASSERT_EQ(hashWith(kernel, variant), ResultCode::Ok);
      // Canaries, saved registers and spilled values at most (about 20 with
      // clang -O3 on arm64); a kernel's block alone is 128. Where pointers
      // have 32 bits, two slots share each word read here, and a pointer in
      // the upper one reads as block-like.
      constexpr size_t kAllowed = 32;
      EXPECT_LE(blockLikeWords(), kAllowed) << blockKernelName(kernel) << ", variant " << variant;
    }
  }
}

}  // namespace
}  // namespace fastargon2
