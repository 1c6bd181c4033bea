#include "core/memory/memory_budget.h"

#include <algorithm>

namespace fastargon2 {

namespace {

constexpr uint64_t kMaxCacheBytes = uint64_t{256} << 20;

uint64_t roomUnder(uint64_t limit, uint64_t used) {
  if (limit == platform::kNoMemoryLimit) return platform::kNoMemoryLimit;
  return limit > used ? limit - used : 0;
}

uint64_t plus(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

uint64_t tightest(const platform::MemoryLimits& limits) {
  return std::min(
      {limits.cgroupBytes, limits.physicalBytes, limits.addressSpaceBytes, limits.dataBytes});
}

// Unpadded Base64 of n bytes.
uint64_t base64Length(uint64_t n) { return n / 3 * 4 + (n % 3 == 0 ? 0 : n % 3 + 1); }

// "$argon2id$v=19$m=4294967295,t=4294967295,p=16777215$" and the "$" before the tag.
constexpr uint64_t kLongestHeader = 64;

}  // namespace

MemoryAdmission admitWorkingMemory(const MemoryPicture& picture, uint64_t request) {
  const platform::MemoryLimits& limits = picture.limits;
  const platform::MemoryUse& use = picture.use;
  const uint64_t untouched = picture.untouchedBytes;
  const uint64_t unmapped = picture.unmappedBytes;
  const uint64_t room = std::min({
      roomUnder(std::min(limits.cgroupBytes, limits.physicalBytes),
                plus(use.residentBytes, untouched)),
      roomUnder(picture.room.cgroupBytes, untouched),
      roomUnder(picture.room.availableBytes, untouched),
      roomUnder(limits.addressSpaceBytes, plus(use.addressSpaceBytes, unmapped)),
      roomUnder(limits.dataBytes, plus(use.dataBytes, unmapped)),
  });
  if (request <= room) return MemoryAdmission::Granted;
  // Every figure counts the kept pieces among what the process holds.
  if (room != platform::kNoMemoryLimit && request - room <= picture.cachedBytes) {
    return MemoryAdmission::GrantedOnceCacheEmptied;
  }
  return MemoryAdmission::Refused;
}

bool admittedOnceInFlightReturns(const MemoryPicture& picture, uint64_t inFlightBytes,
                                 uint64_t request) {
  // What is in flight and touched is in the use and the room figures; what
  // is untouched is in none of them and simply stops being added.
  const uint64_t resident = inFlightBytes - std::min(inFlightBytes, picture.untouchedBytes);
  const uint64_t mapped = inFlightBytes - std::min(inFlightBytes, picture.unmappedBytes);
  MemoryPicture after = picture;
  after.untouchedBytes = 0;
  after.unmappedBytes = 0;
  after.use.residentBytes -= std::min(after.use.residentBytes, resident);
  after.use.addressSpaceBytes -= std::min(after.use.addressSpaceBytes, mapped);
  after.use.dataBytes -= std::min(after.use.dataBytes, mapped);
  if (after.room.cgroupBytes != platform::kNoMemoryLimit) {
    after.room.cgroupBytes = plus(after.room.cgroupBytes, resident);
  }
  if (after.room.availableBytes != platform::kNoMemoryLimit) {
    after.room.availableBytes = plus(after.room.availableBytes, resident);
  }
  return admitWorkingMemory(after, request) != MemoryAdmission::Refused;
}

uint64_t workingMemoryCacheBound(const platform::MemoryLimits& limits) {
  return std::min(kMaxCacheBytes, tightest(limits) / 16);
}

uint64_t rawResultBytes(uint64_t outputLen, const ResultCeiling& ceiling) {
  return outputLen > ceiling.maxBytes ? 0 : plus(outputLen, outputLen);
}

uint64_t encodedResultBytes(uint64_t outputLen, uint64_t saltLength, const ResultCeiling& ceiling) {
  const uint64_t length = kLongestHeader + base64Length(saltLength) + base64Length(outputLen);
  return length > ceiling.maxTextLength ? 0 : plus(outputLen, plus(length, length));
}

}  // namespace fastargon2
