#include "platform/cpu_count.h"

namespace argon2native::platform {

// The module has one thread, whatever the host's processors.
uint32_t availableProcessorCount() { return 1; }

}  // namespace argon2native::platform
