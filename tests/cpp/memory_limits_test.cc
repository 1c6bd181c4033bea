// The process's own memory use, as the admission of working memory reads
// it, and the RAM among the limits. The limits each system sets are tested
// in tests/cpp/<system>/.
#include "platform/memory_limits.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace fastargon2::platform {
namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;

TEST(MemoryLimits, RamIsRead) {
  const MemoryLimits here = memoryLimits();
  EXPECT_GT(here.physicalBytes, 64 * kMiB);
  EXPECT_NE(here.physicalBytes, kNoMemoryLimit);
}

// Windows limits no address space, so there the mappings are not counted.
TEST(MemoryUse, FollowsWhatTheProcessMapsAndTouches) {
#ifdef _WIN32
  constexpr bool kMappingsCounted = false;
#else
  constexpr bool kMappingsCounted = true;
#endif
  const MemoryUse before = processMemoryUse();
  // qemu-user shows a 32-bit program its own figures, with the guest's
  // address space reserved from the start.
  if (sizeof(void*) == 4 && before.addressSpaceBytes > UINT32_MAX) {
    GTEST_SKIP() << "the figures are an emulator's";
  }
  EXPECT_GT(before.residentBytes, 0u);
  if (kMappingsCounted) {
    EXPECT_GE(before.addressSpaceBytes, before.residentBytes);
  }
  EXPECT_GT(before.dataBytes, 0u);
  std::vector<char> block(64 * kMiB);
  std::memset(block.data(), 1, block.size());
  // The block is never read: without this, clang -O3 drops it and its memset.
  __asm__ __volatile__("" : : "r"(block.data()) : "memory");
  const MemoryUse after = processMemoryUse();
  EXPECT_GE(after.residentBytes, before.residentBytes + 60 * kMiB);
  if (kMappingsCounted) {
    EXPECT_GE(after.addressSpaceBytes, before.addressSpaceBytes + 60 * kMiB);
  } else {
    EXPECT_EQ(after.addressSpaceBytes, 0u);
  }
  EXPECT_GE(after.dataBytes, before.dataBytes + 60 * kMiB);
}

}  // namespace
}  // namespace fastargon2::platform
