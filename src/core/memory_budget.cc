#include "core/memory_budget.h"

#include <algorithm>

namespace argon2native {

namespace {

constexpr uint64_t kMaxCacheBytes = uint64_t{256} << 20;

// Use beyond the limit leaves 0 instead of wrapping to a huge room.
uint64_t roomUnder(uint64_t limit, uint64_t used) {
  if (limit == platform::kNoMemoryLimit) return platform::kNoMemoryLimit;
  return limit > used ? limit - used : 0;
}

uint64_t tightest(const platform::MemoryLimits& limits) {
  return std::min(
      {limits.cgroupBytes, limits.physicalBytes, limits.addressSpaceBytes, limits.dataBytes});
}

}  // namespace

MemoryAdmission admitWorkingMemory(const MemoryPicture& picture, uint64_t request) {
  const platform::MemoryLimits& limits = picture.limits;
  const platform::MemoryUse& use = picture.use;
  const uint64_t held = picture.inFlightBytes + picture.cachedBytes;
  const uint64_t resident = std::max(use.residentBytes, held);
  const uint64_t room =
      std::min({roomUnder(std::min(limits.cgroupBytes, limits.physicalBytes), resident),
                roomUnder(limits.addressSpaceBytes, use.addressSpaceBytes),
                roomUnder(limits.dataBytes, use.dataBytes)});
  if (request <= room) return MemoryAdmission::Granted;
  // Every limit counts the kept pieces among what the process holds.
  if (room != platform::kNoMemoryLimit && request - room <= picture.cachedBytes) {
    return MemoryAdmission::GrantedOnceCacheEmptied;
  }
  return MemoryAdmission::Refused;
}

uint64_t workingMemoryCacheBound(const platform::MemoryLimits& limits) {
  // A 1 GiB limit gives 64 MiB; from 4 GiB up the fixed cap holds.
  return std::min(kMaxCacheBytes, tightest(limits) / 16);
}

}  // namespace argon2native
