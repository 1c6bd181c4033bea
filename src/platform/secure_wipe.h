// Overwrites memory with zeros in a way the optimiser may not remove.
#pragma once

#include <cstddef>

namespace argon2native::platform {

void secureWipe(void* data, size_t size);

}  // namespace argon2native::platform
