#include "platform/module_lifetime.h"

#include <windows.h>

namespace fastargon2::platform {

// A pinned module ignores FreeLibrary until the process exits. The module
// is found from an address inside it, whatever its file is called.
void keepModuleLoaded() {
  HMODULE self = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                     reinterpret_cast<LPCWSTR>(&keepModuleLoaded), &self);
}

}  // namespace fastargon2::platform
