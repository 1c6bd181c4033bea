// Linear memory is the module's whole address space: wasm32 addresses at
// most 4 GiB, and what it holds now is the memory it has grown to. The
// host's own limit (a browser tab's, a runtime's flag) shows only as a
// failed memory.grow, which the heap reports as a refusal.
#include "platform/memory_limits.h"

namespace fastargon2::platform {
namespace {

constexpr uint64_t kWasmPageBytes = 65536;
constexpr uint64_t kLinearMemoryCeiling = uint64_t{1} << 32;

}  // namespace

MemoryLimits memoryLimits() {
  MemoryLimits limits;
  limits.addressSpaceBytes = kLinearMemoryCeiling;
  return limits;
}

MemoryUse processMemoryUse() {
  MemoryUse use;
  use.addressSpaceBytes = static_cast<uint64_t>(__builtin_wasm_memory_size(0)) * kWasmPageBytes;
  return use;
}

// No control group and no other process share linear memory: the room is
// what the limits leave.
MemoryLimitsAndRoom memoryLimitsAndRoom() {
  return MemoryLimitsAndRoom{memoryLimits(), MemoryRoom{}};
}

}  // namespace fastargon2::platform
