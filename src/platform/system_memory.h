// The machine's memory as the kernel reports it.
#pragma once

#include <cstdint>

namespace fastargon2::platform {

struct SystemMemory {
  uint64_t physicalBytes = 0;  // 0 when unknown
  uint64_t swapBytes = 0;
};

// Read once and remembered: neither figure changes while a process runs.
const SystemMemory& systemMemory();

}  // namespace fastargon2::platform
