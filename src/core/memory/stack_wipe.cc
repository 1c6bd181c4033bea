#include "core/memory/stack_wipe.h"

#include <cstdint>

#include "platform/secure_wipe.h"

namespace fastargon2 {

// Never inlined: its frame must start where the caller's callees started
// theirs, so that the array lies over them.
[[gnu::noinline]] void wipeStackBelow() {
  uint8_t area[kStackWipeBytes];
  platform::secureWipe(area, sizeof area);
}

}  // namespace fastargon2
