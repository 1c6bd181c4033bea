// The module allocator refuses what the machine can never supply. mimalloc
// alone grants any size (it maps with MAP_NORESERVE), which would let a
// stored hash with a huge memory cost get the process killed instead of
// failing with "Memory allocation error". Nothing here touches a large
// block: a test that would need the allocator to refuse checks that first.
#include "core/memory/module_allocator.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#elif defined(__APPLE__)
#include <sys/sysctl.h>
#else
#include <sys/sysinfo.h>
#endif

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/byte_view.h"
#include "core/engine/argon2_engine.h"
#include "core/hash_operations.h"

namespace fastargon2 {
namespace {

// RAM and swap; on Windows, which never overcommits, the commit limit.
uint64_t machineBytes() {
#ifdef _WIN32
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  EXPECT_TRUE(GlobalMemoryStatusEx(&status));
  return status.ullTotalPageFile;
#elif defined(__APPLE__)
  uint64_t ram = 0;
  size_t size = sizeof ram;
  EXPECT_EQ(sysctlbyname("hw.memsize", &ram, &size, nullptr, 0), 0);
  xsw_usage swap{};
  size = sizeof swap;
  EXPECT_EQ(sysctlbyname("vm.swapusage", &swap, &size, nullptr, 0), 0);
  return ram + swap.xsu_total;
#else
  struct sysinfo info {};
  EXPECT_EQ(sysinfo(&info), 0);
  return (static_cast<uint64_t>(info.totalram) + info.totalswap) * info.mem_unit;
#endif
}

constexpr uint64_t kFourTiB = uint64_t{4294967292} * 1024;  // m' for m = 2^32 - 1, one lane

TEST(ModuleAllocator, RefusesBlocksLargerThanTheMachine) {
  const uint64_t machine = machineBytes();
  ASSERT_GT(machine, 0u);
  // Past the largest object, for a 32-bit host, whose sizes cannot name the
  // others when the machine has more than 4 GiB.
  const uint64_t pastLargestObject = uint64_t{SIZE_MAX / 2} + 1;
  for (const uint64_t wanted :
       {kFourTiB, 2 * machine, machine + (uint64_t{1} << 30), pastLargestObject}) {
    if (wanted > SIZE_MAX) continue;
    const size_t size = static_cast<size_t>(wanted);
    SCOPED_TRACE(std::to_string(size) + " bytes");
    void* plain = moduleAlloc(size);
    void* aligned = moduleAllocAligned(size, 64);
    moduleFree(plain);
    moduleFree(aligned);
    EXPECT_EQ(plain, nullptr);
    EXPECT_EQ(aligned, nullptr);
    // A zeroing allocator that grants the block may write to all of it.
    if (plain != nullptr || aligned != nullptr) continue;
    void* zeroed = moduleZalloc(size);
    moduleFree(zeroed);
    EXPECT_EQ(zeroed, nullptr);
  }
  // Ordinary sizes are untouched by the rule.
  void* block = moduleAllocAligned(size_t{1} << 20, 64);
  EXPECT_NE(block, nullptr);
  moduleFree(block);
}

TEST(ModuleAllocator, HugeMemoryCostIsAnAllocationErrorNotAKill) {
  // Only with a refusing allocator is it safe to ask the engine.
  void* probe = moduleAllocAligned(static_cast<size_t>(std::min<uint64_t>(kFourTiB, SIZE_MAX)), 64);
  moduleFree(probe);
  ASSERT_EQ(probe, nullptr) << "the allocator grants 4 TiB; the engine would fill it";

  const std::vector<uint8_t> salt(16, 1);
  HashParams params;
  params.memoryCost = 0xFFFFFFFF;
  params.timeCost = 1;
  params.lanes = 1;
  params.threads = 1;
  params.outputLen = 32;
  uint8_t out[32];
  EXPECT_EQ(argon2Compute(params, EngineInputs{ByteView(), ByteView(salt), ByteView(), ByteView()},
                          out, sizeof out),
            ResultCode::MemoryAllocationError);

  bool matches = true;
  EXPECT_EQ(verifyEncodedHash("$argon2id$v=19$m=4294967295,t=1,p=4$c2FsdHNhbHQ$dGFndGFndGFndGFn",
                              ByteView(), OptionValues(), matches),
            ResultCode::MemoryAllocationError);
  EXPECT_FALSE(matches);
}

}  // namespace
}  // namespace fastargon2
