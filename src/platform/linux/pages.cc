#include "platform/pages.h"

#include <sys/mman.h>

namespace argon2native::platform {

void adviseHugePages(void* start, size_t size) {
#ifdef MADV_HUGEPAGE
  if (size != 0) madvise(start, size, MADV_HUGEPAGE);
#else
  (void)start;
  (void)size;
#endif
}

}  // namespace argon2native::platform
