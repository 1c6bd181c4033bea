#include "platform/module_lifetime.h"

namespace fastargon2::platform {

// An instance lives as long as the host keeps it; it runs no code of its
// own once a call returns.
void keepModuleLoaded() {}

}  // namespace fastargon2::platform
