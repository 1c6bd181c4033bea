// Overwrites memory with zeros in a way the optimiser may not remove.
#pragma once

#include <cstddef>

namespace fastargon2::platform {

void secureWipe(void* data, size_t size);

}  // namespace fastargon2::platform
