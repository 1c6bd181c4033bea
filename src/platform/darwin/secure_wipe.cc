#define __STDC_WANT_LIB_EXT1__ 1
#include "platform/secure_wipe.h"

#include <string.h>

namespace fastargon2::platform {

// memset_s may not be removed by the optimiser (C11 Annex K, which macOS's
// libc provides; it has no explicit_bzero).
void secureWipe(void* data, size_t size) {
  if (data == nullptr || size == 0) return;
  memset_s(data, size, 0, size);
}

}  // namespace fastargon2::platform
