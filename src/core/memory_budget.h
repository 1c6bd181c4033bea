// Whether fresh working memory can be served: the request against what the
// process may really hold (its control group's memory limit, RLIMIT_AS,
// RLIMIT_DATA, the machine's RAM), less what it holds already, counting the
// working memory of computations in flight and the pieces the reuse cache
// keeps. A request beyond it is refused at once ("Memory allocation
// error"), instead of being granted by an overcommitting kernel and ending
// in the OOM killer once the engine touches the pages.
#pragma once

#include <cstdint>

#include "platform/memory_limits.h"

namespace argon2native {

struct MemoryPicture {
  platform::MemoryLimits limits;
  platform::MemoryUse use;     // the whole process, the module's memory included
  uint64_t inFlightBytes = 0;  // working memory handed out and not yet returned
  uint64_t cachedBytes = 0;    // pieces kept for reuse
};

enum class MemoryAdmission : uint8_t {
  Granted,
  GrantedOnceCacheEmptied,  // fits only once the kept pieces go back
  Refused,
};

// Resident limits (cgroup, RAM) are held against the larger of the resident
// set and the module's own holdings, since working memory just handed out is
// not resident yet; address-space limits against what is mapped now.
MemoryAdmission admitWorkingMemory(const MemoryPicture& picture, uint64_t request);

// The most the reuse cache keeps: 256 MiB, and never more than a sixteenth
// of the tightest limit, so that it cannot crowd out the hashes themselves.
uint64_t workingMemoryCacheBound(const platform::MemoryLimits& limits);

}  // namespace argon2native
