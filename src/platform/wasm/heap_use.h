// What the module's blocks hold of the heap, for the memory readings: the
// bytes of linear memory beyond them are free to reuse.
#pragma once

#include <cstdint>

namespace fastargon2::platform {

uint64_t heapBytesInUse();

}  // namespace fastargon2::platform
