#include "platform/cpu_count.h"

#include <windows.h>

#include <bit>

#include "platform/windows/job_cpu_rate.h"

namespace fastargon2::platform {
namespace {

uint32_t allProcessors() {
  const DWORD count = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  return count > 0 ? static_cast<uint32_t>(count) : 1;
}

// A process confined to one processor group (every process before Windows
// 11, and any whose affinity was set) has a mask in that group. One whose
// threads span several groups has no single mask: the affinity call answers
// zero, and every processor counts.
uint32_t affinityCount() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0) {
    return allProcessors();
  }
  return static_cast<uint32_t>(std::popcount(static_cast<uint64_t>(process)));
}

// The job this process belongs to, if any (the call fails without one).
uint32_t jobQuota(uint32_t processors) {
  JOBOBJECT_CPU_RATE_CONTROL_INFORMATION info{};
  if (!QueryInformationJobObject(nullptr, JobObjectCpuRateControlInformation, &info, sizeof info,
                                 nullptr)) {
    return 0;
  }
  return jobCpuRateQuota(info.ControlFlags, info.CpuRate, processors);
}

}  // namespace

uint32_t availableProcessorCount() {
  uint32_t count = affinityCount();
  const uint32_t quota = jobQuota(allProcessors());
  if (quota != 0 && quota < count) count = quota;
  return count > 0 ? count : 1;
}

}  // namespace fastargon2::platform
