// A Windows job's memory limit is the limit on this process's commit charge.
// The test process puts itself into a job whose limit leaves it ample room.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>

#include "platform/memory_limits.h"

namespace fastargon2::platform {
namespace {

constexpr uint64_t kGiB = uint64_t{1} << 30;

TEST(JobMemoryLimit, IsTheDataLimit) {
  EXPECT_EQ(memoryLimits().dataBytes, kNoMemoryLimit) << "the test runs in no job with a limit";
  EXPECT_EQ(memoryLimits().addressSpaceBytes, kNoMemoryLimit);
  EXPECT_EQ(memoryLimits().cgroupBytes, kNoMemoryLimit);

  const uint64_t limit = processMemoryUse().dataBytes + 4 * kGiB;
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  ASSERT_NE(job, nullptr);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
  info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_PROCESS_MEMORY;
  info.ProcessMemoryLimit = static_cast<SIZE_T>(limit);
  ASSERT_TRUE(SetInformationJobObject(job, JobObjectExtendedLimitInformation, &info, sizeof info));
  ASSERT_TRUE(AssignProcessToJobObject(job, GetCurrentProcess()));
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION kept{};
  ASSERT_TRUE(QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &kept,
                                        sizeof kept, nullptr));
  if (!(kept.BasicLimitInformation.LimitFlags & JOB_OBJECT_LIMIT_PROCESS_MEMORY)) {
    GTEST_SKIP() << "this Windows keeps no job memory limit (wine)";
  }
  EXPECT_EQ(memoryLimits().dataBytes, limit);
}

}  // namespace
}  // namespace fastargon2::platform
