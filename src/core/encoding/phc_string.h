// The encoded hash string: "$argon2id$v=19$m=19456,t=2,p=1$<salt>$<tag>".
#pragma once

#include <cstdint>
#include <string_view>

#include "core/byte_view.h"
#include "core/enumerations.h"
#include "core/hash_params.h"
#include "core/memory/module_allocator.h"
#include "core/result_code.h"

namespace fastargon2 {

struct DecodedHash {
  uint32_t variant = kArgon2d;
  uint32_t version = kVersion10;  // when the string has no version field
  uint32_t memoryCost = 0;
  uint32_t timeCost = 0;
  uint32_t lanes = 0;
  MiVector<uint8_t> salt;
  MiVector<uint8_t> tag;
  MiVector<uint8_t> associatedData;  // from a "data" pair
};

// The parameter set a decoded string describes, its tag length as the output
// length, with the given thread count.
HashParams paramsOfDecoded(const DecodedHash& decoded, uint32_t threads);

// Always writes the version and m, t, p in that order; the secret and any
// associated data are not recorded.
ResultCode writeEncodedHash(const HashParams& params, ByteView salt, ByteView tag, MiString& out);

// Accepts more than the writer produces: a missing version (0x10), pairs in
// any order, unknown keys, a trailing comma, repeated keys, "data".
ResultCode decodeEncodedHash(std::string_view text, DecodedHash& out);

}  // namespace fastargon2
