#include "platform/cpu_count.h"

namespace fastargon2::platform {

// The module has one thread, whatever the host's processors.
uint32_t availableProcessorCount() { return 1; }

}  // namespace fastargon2::platform
