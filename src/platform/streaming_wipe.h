// Overwrites large memory with zeros without reading it into the caches, in
// a way the optimiser may not remove.
#pragma once

#include <cstddef>

namespace fastargon2::platform {

// Zeros [data, data + size) with stores that bypass the caches where the CPU
// has them (x86-64: movntdq, part of the baseline), so a wipe of tens of
// megabytes neither reads each line back first nor pushes everything else
// out of the caches; elsewhere the same as secureWipe. The stores are
// complete and visible to other threads when it returns. Meant for pieces of
// a megabyte and more: a small one is better wiped in the cache.
void streamingWipe(void* data, size_t size);

}  // namespace fastargon2::platform
