#include "platform/pages.h"

namespace argon2native::platform {

// Windows has no advice that turns memory already reserved into large
// pages: they are only had from VirtualAlloc(MEM_LARGE_PAGES) at allocation,
// committed at once, and only by a process holding SeLockMemoryPrivilege,
// which services rarely hold. The hint is therefore nothing here.
void adviseHugePages(void*, size_t) {}

// Not asked of the system: everything counts as untouched, which errs on
// the side of refusing.
size_t residentBytesIn(const void*, size_t) { return 0; }

}  // namespace argon2native::platform
