/* The one declaration mimalloc needs from Apple's CommonCrypto headers,
 * which Zig's bundled macOS headers lack; the function itself is
 * libSystem's (libcommonCrypto). Used only by the Zig cross builds. */
#pragma once
#include <stdint.h>
typedef int32_t CCCryptorStatus;
enum { kCCSuccess = 0 };
