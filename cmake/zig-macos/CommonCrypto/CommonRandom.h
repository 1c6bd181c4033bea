/* See CommonCryptoError.h beside this file. */
#pragma once
#include <CommonCrypto/CommonCryptoError.h>
#include <stddef.h>
#ifdef __cplusplus
extern "C" {
#endif
/* Gives C and C++ callers one unmangled declaration of the system's random-byte filler. */
typedef CCCryptorStatus CCRNGStatus;
CCRNGStatus CCRandomGenerateBytes(void* bytes, size_t count);
#ifdef __cplusplus
}
#endif
