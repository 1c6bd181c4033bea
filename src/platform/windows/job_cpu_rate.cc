#include "platform/windows/job_cpu_rate.h"

#include <windows.h>

// The SDK's value; older mingw-w64 headers lack it.
#ifndef JOB_OBJECT_CPU_RATE_CONTROL_MIN_MAX_RATE
#define JOB_OBJECT_CPU_RATE_CONTROL_MIN_MAX_RATE 0x10
#endif

namespace fastargon2::platform {

// Rates count cycles per 10000 of all the machine's processors. Only a cap
// bounds what the job gets: a plain target lets it run past the rate while
// the machine is idle, and a weight is a share, not a bound.
uint32_t jobCpuRateQuota(uint32_t controlFlags, uint32_t rateWord, uint32_t processors) {
  if (!(controlFlags & JOB_OBJECT_CPU_RATE_CONTROL_ENABLE)) return 0;
  uint64_t rate = 0;
  if (controlFlags & JOB_OBJECT_CPU_RATE_CONTROL_MIN_MAX_RATE) {
    rate = rateWord >> 16;
  } else if ((controlFlags & JOB_OBJECT_CPU_RATE_CONTROL_HARD_CAP) &&
             !(controlFlags & JOB_OBJECT_CPU_RATE_CONTROL_WEIGHT_BASED)) {
    rate = rateWord;
  }
  if (rate == 0 || rate > 10000) return 0;
  const uint64_t whole = rate * processors / 10000;
  return whole == 0 ? 1 : static_cast<uint32_t>(whole);
}

}  // namespace fastargon2::platform
