// Linear memory is the module's whole address space: wasm32 addresses at
// most 4 GiB, and what it holds now is the memory it has grown to. Around
// it, the host (Node.js, Deno, Bun) reads what the add-on reads for itself:
// the control group's limit and the room it has left, the memory the system
// can still hand out, the RAM, and the process's resident set, through one
// imported function. A browser tells none of these, and its own limit (a
// tab's) shows only as a failed memory.grow, which the heap reports as a
// refusal.
//
// Linear memory never shrinks: what a finished computation freed in it
// stays resident and is this module's to reuse, so it is counted as room,
// not as memory held.
#include "platform/memory_limits.h"

#include <cstdint>

#include "platform/wasm/heap_use.h"

extern "C" {
// Six 64-bit words, UINT64_MAX where unknown: the group's limit (the least
// over its ancestors), the room the group has left, the available memory,
// the RAM, the process's resident set, and what of it the host's engine
// gives back when pressed (earlier instances' memory it has yet to collect:
// lib/wasm/engine.js).
__attribute__((import_module("fast_argon2"), import_name("host_memory"))) void fastArgon2HostMemory(
    uint64_t* words);
extern unsigned char __heap_base;
}

namespace fastargon2::platform {
namespace {

constexpr uint64_t kWasmPageBytes = 65536;
constexpr uint64_t kLinearMemoryCeiling = uint64_t{1} << 32;

struct HostMemory {
  uint64_t cgroupBytes;
  uint64_t cgroupRoomBytes;
  uint64_t availableBytes;
  uint64_t physicalBytes;
  uint64_t residentBytes;
  uint64_t reclaimableBytes;
};

HostMemory hostMemory() {
  uint64_t words[6] = {kNoMemoryLimit, kNoMemoryLimit, kNoMemoryLimit,
                       kNoMemoryLimit, kNoMemoryLimit, kNoMemoryLimit};
  fastArgon2HostMemory(words);
  return HostMemory{words[0], words[1], words[2],
                    words[3], words[4], words[5] == kNoMemoryLimit ? 0 : words[5]};
}

uint64_t linearMemoryBytes() {
  return static_cast<uint64_t>(__builtin_wasm_memory_size(0)) * kWasmPageBytes;
}

// Grown linear memory no block holds: the heap's free space.
uint64_t freeGrownBytes() {
  const uint64_t grown = linearMemoryBytes();
  const uint64_t held =
      static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&__heap_base)) + heapBytesInUse();
  return grown > held ? grown - held : 0;
}

uint64_t plus(uint64_t room, uint64_t bytes) {
  if (room == kNoMemoryLimit) return room;
  return room > kNoMemoryLimit - 1 - bytes ? kNoMemoryLimit - 1 : room + bytes;
}

MemoryLimits limitsFrom(const HostMemory& host) {
  MemoryLimits limits;
  limits.cgroupBytes = host.cgroupBytes;
  limits.physicalBytes = host.physicalBytes;
  limits.addressSpaceBytes = kLinearMemoryCeiling;
  return limits;
}

// The working memory's reading asks for the limits and the room, then at
// once for the use: one host reading serves both (it costs the host a walk
// over the control groups' files), unless the heap changed in between.
struct Pending {
  bool held = false;
  HostMemory host;
  uint64_t heapBytes;
  uint64_t linearBytes;
};
Pending pending;

HostMemory freshReading() {
  const HostMemory host = hostMemory();
  pending = Pending{true, host, heapBytesInUse(), linearMemoryBytes()};
  return host;
}

HostMemory pendingReading() {
  const bool same = pending.held && pending.heapBytes == heapBytesInUse() &&
                    pending.linearBytes == linearMemoryBytes();
  pending.held = false;
  return same ? pending.host : hostMemory();
}

}  // namespace

MemoryLimits memoryLimits() { return limitsFrom(hostMemory()); }

MemoryUse processMemoryUse() {
  const HostMemory host = pendingReading();
  const uint64_t reusable = freeGrownBytes();
  const uint64_t given = reusable + host.reclaimableBytes;
  MemoryUse use;
  if (host.residentBytes != kNoMemoryLimit) {
    use.residentBytes = host.residentBytes > given ? host.residentBytes - given : 0;
  }
  use.addressSpaceBytes = linearMemoryBytes() - reusable;
  return use;
}

MemoryLimitsAndRoom memoryLimitsAndRoom() {
  const HostMemory host = freshReading();
  const uint64_t reusable = freeGrownBytes() + host.reclaimableBytes;
  return MemoryLimitsAndRoom{limitsFrom(host), MemoryRoom{plus(host.cgroupRoomBytes, reusable),
                                                          plus(host.availableBytes, reusable)}};
}

}  // namespace fastargon2::platform
