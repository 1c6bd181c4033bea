#include "platform/pages.h"

#include <windows.h>
// After windows.h, which defines the types it uses.
#include <psapi.h>

#include <cstdint>

namespace fastargon2::platform {

// Windows has no advice that turns memory already reserved into large
// pages: they are only had from VirtualAlloc(MEM_LARGE_PAGES) at allocation,
// committed at once, and only by a process holding SeLockMemoryPrivilege,
// which services rarely hold. The hint is therefore nothing here.
void adviseHugePages(void*, size_t) {}

// Windows has no fault-in without a write; the engine's first pass faults
// its pages in itself.
PrefaultResult prefaultPages(void*, size_t) { return PrefaultResult::Unsupported; }

// The pages of the range in the working set, 512 of them a call.
size_t residentBytesIn(const void* start, size_t size) {
  SYSTEM_INFO system{};
  GetSystemInfo(&system);
  const uintptr_t page = system.dwPageSize;
  if (page == 0 || size == 0) return 0;
  const uintptr_t end = reinterpret_cast<uintptr_t>(start) + size;
  PSAPI_WORKING_SET_EX_INFORMATION pages[512];
  size_t total = 0;
  for (uintptr_t at = reinterpret_cast<uintptr_t>(start) & ~(page - 1); at < end;) {
    size_t count = 0;
    for (; count < 512 && at < end; ++count, at += page) {
      pages[count] = PSAPI_WORKING_SET_EX_INFORMATION{};
      pages[count].VirtualAddress = reinterpret_cast<void*>(at);
    }
    if (!QueryWorkingSetEx(GetCurrentProcess(), pages,
                           static_cast<DWORD>(count * sizeof pages[0]))) {
      return 0;
    }
    for (size_t i = 0; i < count; ++i) {
      if (pages[i].VirtualAttributes.Valid) total += page;
    }
  }
  return total < size ? total : size;
}

}  // namespace fastargon2::platform
