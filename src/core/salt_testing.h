// Test-only hooks into the salt generator. C++ only: nothing here is exported
// from the add-on or reachable from JavaScript or the environment.
#pragma once

#include <cstdint>

namespace argon2native::salt_testing {

// While set, every read of the OS entropy source fails, so seeding and
// re-keying report EntropySourceFailed. Affects all threads.
void failEntropySource(bool fail);

// Wipes the calling thread's generator, so its next draw must seed afresh.
void discardThreadGenerator();

// How many salts a thread's generator hands out between two OS re-keyings
// (at most; it also re-keys after a fork).
uint32_t saltsPerReseed();

// One ChaCha20 block (RFC 8439 layout: 32-bit counter, 96-bit nonce).
void chacha20Block(const uint32_t key[8], uint32_t counter, const uint32_t nonce[3],
                   uint8_t out[64]);

}  // namespace argon2native::salt_testing
