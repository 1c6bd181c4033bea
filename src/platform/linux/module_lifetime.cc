#include "platform/module_lifetime.h"

namespace fastargon2::platform {

// The link marks the shared object never to be unloaded (-z nodelete).
void keepModuleLoaded() {}

}  // namespace fastargon2::platform
