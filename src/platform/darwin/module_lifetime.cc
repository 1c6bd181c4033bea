#include "platform/module_lifetime.h"

#include <dlfcn.h>

namespace fastargon2::platform {

// Mach-O has no link-time "never unload" mark: the module opens itself once
// more, found from an address inside it whatever its file is called, with
// RTLD_NODELETE, after which dlclose never unmaps it.
void keepModuleLoaded() {
  static const bool kept = [] {
    Dl_info self{};
    if (dladdr(reinterpret_cast<const void*>(&keepModuleLoaded), &self) == 0 ||
        self.dli_fname == nullptr) {
      return false;
    }
    return dlopen(self.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
  }();
  (void)kept;
}

}  // namespace fastargon2::platform
