// Test-only hook into the salt source, compiled into the test build only.
#pragma once

namespace argon2native::salt_testing {

// While set, every read of the operating system's generator fails, so each
// draw reports EntropySourceFailed. Affects all threads.
void failEntropySource(bool fail);

}  // namespace argon2native::salt_testing
