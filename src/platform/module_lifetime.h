// Keeping the module mapped once it is loaded.
#pragma once

namespace fastargon2::platform {

// After this, the module stays in memory until the process ends, however
// often the host closes it: when the last worker thread that loaded it
// exits, Node.js closes the add-on, while the working-memory reaper and the
// allocator's thread-exit hooks may still run its code. Idempotent.
void keepModuleLoaded();

}  // namespace fastargon2::platform
