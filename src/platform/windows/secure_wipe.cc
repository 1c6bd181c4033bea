#include "platform/secure_wipe.h"

#include <windows.h>

namespace fastargon2::platform {

void secureWipe(void* data, size_t size) {
  if (data == nullptr || size == 0) return;
  SecureZeroMemory(data, size);
}

}  // namespace fastargon2::platform
