// Strict standard Base64 (RFC 4648 alphabet) without padding.
#pragma once

#include <cstddef>
#include <string_view>

#include "bridge/result_code.h"
#include "hashing/memory.h"

namespace argon2native {

// 4*floor(n/3), plus 2 when n%3 == 1, plus 3 when n%3 == 2.
size_t base64EncodedLength(size_t byteCount);

// Appends the encoding of bytes to out.
void appendBase64(ByteView bytes, MiString& out);

// The trailing bits of the last group must be zero, so each byte string has
// exactly one accepted form. DecodingFail on any other input,
// MemoryAllocationError when the output cannot be stored.
ResultCode decodeBase64(std::string_view text, MiVector<uint8_t>& out);

}  // namespace argon2native
