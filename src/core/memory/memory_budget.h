// Whether fresh memory can be served: the request against what the process
// may really hold (the room its control group and the machine have left,
// its group's memory limit, RLIMIT_AS, RLIMIT_DATA, the machine's RAM),
// counting what was granted to computations in flight and not touched yet,
// and the pieces the reuse cache keeps. A request beyond it is refused at
// once ("Memory allocation error"), instead of being granted by an
// overcommitting kernel and ending in the OOM killer once the engine
// touches the pages.
#pragma once

#include <cstdint>

#include "platform/memory_limits.h"

namespace fastargon2 {

struct MemoryPicture {
  platform::MemoryLimits limits;
  platform::MemoryUse use;      // the whole process, the module's memory included
  platform::MemoryRoom room;    // beside everything else in the group and on the machine
  uint64_t untouchedBytes = 0;  // granted in flight and not resident yet: in no figure above
  uint64_t unmappedBytes = 0;   // of those, not even mapped yet
  uint64_t cachedBytes = 0;     // pieces kept for reuse
};

enum class MemoryAdmission : uint8_t {
  Granted,
  GrantedOnceCacheEmptied,  // fits only once the kept pieces go back
  Refused,
};

// What is granted in flight but untouched is in neither the resident set
// nor the room figures, so it is added to the one and taken from the
// other; the address-space limits count only what is not mapped yet.
MemoryAdmission admitWorkingMemory(const MemoryPicture& picture, uint64_t request);

// Whether a request refused now would be admitted once the `inFlightBytes`
// the process's own computations hold (the picture's untouched bytes among
// them) are given back: the room a caller may wait for.
bool admittedOnceInFlightReturns(const MemoryPicture& picture, uint64_t inFlightBytes,
                                 uint64_t request);

// The most the reuse cache keeps: 256 MiB, and never more than a sixteenth
// of the tightest limit, so that it cannot crowd out the hashes themselves.
uint64_t workingMemoryCacheBound(const platform::MemoryLimits& limits);

// What a result costs beside the working memory, or 0 when the host could
// never hold it (longer than `maxBytes` or `maxTextLength`). A raw hash:
// the output and the host's Buffer of it. An encoded hash: the output, the
// string, and the host's string (one byte a character).
struct ResultCeiling {
  uint64_t maxBytes;
  uint64_t maxTextLength;
};
uint64_t rawResultBytes(uint64_t outputLen, const ResultCeiling& ceiling);
uint64_t encodedResultBytes(uint64_t outputLen, uint64_t saltLength, const ResultCeiling& ceiling);

}  // namespace fastargon2
