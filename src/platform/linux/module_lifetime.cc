#include "platform/module_lifetime.h"

namespace argon2native::platform {

// The link marks the shared object never to be unloaded (-z nodelete).
void keepModuleLoaded() {}

}  // namespace argon2native::platform
