#include "platform/secure_wipe.h"

#include <string.h>

namespace argon2native::platform {

// The empty assembly statement claims to read the memory, so the stores
// before it cannot be dropped as dead.
void secureWipe(void* data, size_t size) {
  if (data == nullptr || size == 0) return;
  memset(data, 0, size);
  __asm__ __volatile__("" : : "r"(data) : "memory");
}

}  // namespace argon2native::platform
