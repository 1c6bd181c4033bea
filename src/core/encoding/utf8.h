// UTF-8 validation for the text check of verification.
#pragma once

#include "core/byte_view.h"

namespace fastargon2 {

// Strict RFC 3629: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(ByteView bytes);

}  // namespace fastargon2
