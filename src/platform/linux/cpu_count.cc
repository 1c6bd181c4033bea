#include "platform/cpu_count.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "platform/heap.h"
#include "platform/linux/cgroup.h"
#include "platform/linux/cgroup_limits.h"

namespace fastargon2::platform {
namespace {

using cgroup::parseUnsigned;
using cgroup::readControlFile;
using cgroup::trim;

// floor(limit / period), at least 1, within 32 bits; 0 means "no quota".
uint64_t quotaFrom(uint64_t limit, uint64_t period) {
  if (period == 0) return 0;
  const uint64_t whole = limit / period;
  // Half a processor (50000 / 100000) divides to 0, which callers would take for no quota, so it
  // becomes 1.
  if (whole == 0) return 1;
  return whole > UINT32_MAX ? UINT32_MAX : whole;
}

// cgroup v2: "max <period>" or "<limit> <period>".
uint64_t readV2Quota(const HeapString& dir) {
  HeapString text;
  if (!readControlFile(dir + "/cpu.max", text)) return 0;
  std::string_view line = trim(text);
  const size_t space = line.find_first_of(" \t");
  if (space == std::string_view::npos) return 0;
  const std::string_view limitText = line.substr(0, space);
  const std::string_view periodText = trim(line.substr(space));
  if (limitText == "max") return 0;
  uint64_t limit = 0;
  uint64_t period = 0;
  if (!parseUnsigned(limitText, limit) || !parseUnsigned(periodText, period)) return 0;
  return quotaFrom(limit, period);
}

// cgroup v1: cpu.cfs_quota_us is -1 without a limit.
uint64_t readV1Quota(const HeapString& dir) {
  HeapString text;
  if (!readControlFile(dir + "/cpu.cfs_quota_us", text)) return 0;
  uint64_t limit = 0;
  if (!parseUnsigned(trim(text), limit)) return 0;  // "-1" lands here too
  if (!readControlFile(dir + "/cpu.cfs_period_us", text)) return 0;
  uint64_t period = 0;
  if (!parseUnsigned(trim(text), period)) return 0;
  return quotaFrom(limit, period);
}

constexpr cgroup::Controller kCpuController{"cpu", "cpu,cpuacct", readV1Quota, readV2Quota};

uint32_t affinityCount() {
  // Start at the size glibc uses and grow while the kernel says the mask is
  // too small for its CPU numbering.
  for (size_t cpus = 1024; cpus <= (size_t{1} << 20); cpus *= 2) {
    const size_t bytes = CPU_ALLOC_SIZE(cpus);
    auto* set = static_cast<cpu_set_t*>(heapZalloc(bytes));
    if (set == nullptr) return 0;
    const int rc = sched_getaffinity(0, bytes, set);
    // Saved before heapFree, which may change errno.
    const int error = errno;
    const int count = rc == 0 ? CPU_COUNT_S(bytes, set) : 0;
    heapFree(set);
    if (rc == 0) return static_cast<uint32_t>(count);
    // Only EINVAL, a mask too small, is worth a retry with twice the size; on 0 the caller falls
    // back to sysconf.
    if (error != EINVAL) return 0;
  }
  return 0;
}

}  // namespace

uint32_t cgroupCpuQuota(const std::string& fsRoot) {
  // The cast loses nothing: quotaFrom caps each value at UINT32_MAX.
  return static_cast<uint32_t>(cgroup::smallestOverGroups(fsRoot, kCpuController));
}

uint32_t availableProcessorCount(const std::string& fsRoot) {
  uint32_t count = affinityCount();
  if (count == 0) {
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    count = online > 0 ? static_cast<uint32_t>(std::min<long>(online, UINT32_MAX)) : 1;
  }
  const uint32_t quota = cgroupCpuQuota(fsRoot);
  // With 8 processors in the mask and "250000 100000" in cpu.max, the quota is 2 and so is the
  // count.
  if (quota != 0 && quota < count) count = quota;
  return count;
}

uint32_t availableProcessorCount() { return availableProcessorCount("/"); }

}  // namespace fastargon2::platform
