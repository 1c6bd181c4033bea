// The heap every allocation of the module comes from: mimalloc, called
// explicitly, never by replacing the global allocator, because the add-on
// lives inside someone else's process. Sanitizer builds use malloc instead,
// so that ASan and LSan see every allocation.
#pragma once

#include <cstddef>

namespace fastargon2::platform {

// nullptr on failure; never throws.
void* heapAlloc(size_t size);
void* heapZalloc(size_t size);
void* heapAllocAligned(size_t size, size_t alignment);
// A block of at least 4 MiB in a mapping of its own, aligned to huge pages:
// freeing it, from any thread, gives its pages back to the system at once.
// Smaller blocks share the allocator's segments, whose freed pages it keeps
// resident until the thread that allocated them allocates again.
void* heapAllocOwnMapping(size_t size);
void heapFree(void* pointer);
// The bytes usable at pointer, at least what was asked for.
size_t heapUsableSize(void* pointer);

}  // namespace fastargon2::platform
