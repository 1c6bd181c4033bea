#include "platform/secure_wipe.h"

#include <string.h>

namespace fastargon2::platform {

void secureWipe(void* data, size_t size) {
  if (data == nullptr || size == 0) return;
  explicit_bzero(data, size);
}

}  // namespace fastargon2::platform
