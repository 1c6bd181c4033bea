#include "platform/system_memory.h"

#include <sys/sysinfo.h>

namespace fastargon2::platform {
namespace {

// Totals come in units of unitSize bytes; a product beyond 64 bits saturates instead of wrapping.
uint64_t bytesOf(unsigned long units, unsigned int unitSize) {
  uint64_t bytes = 0;
  return __builtin_mul_overflow(static_cast<uint64_t>(units), unitSize, &bytes) ? UINT64_MAX
                                                                                : bytes;
}

SystemMemory readSystemMemory() {
  struct sysinfo info {};
  if (sysinfo(&info) != 0) return {};
  return SystemMemory{bytesOf(info.totalram, info.mem_unit),
                      bytesOf(info.totalswap, info.mem_unit)};
}

}  // namespace

const SystemMemory& systemMemory() {
  static const SystemMemory memory = readSystemMemory();
  return memory;
}

}  // namespace fastargon2::platform
