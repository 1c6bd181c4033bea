// One call into the WebAssembly module: the JavaScript side (lib/wasm/)
// writes the inputs into linear memory, calls one operation, reads the
// result and hands the output back with argon2_release. The field order is
// the layout lib/wasm/engine.js writes; every field is 32 bits wide.
#pragma once

#include <cstdint>

namespace fastargon2::wasm {

// Bits of CallRecord::present, one per option key.
enum OptionBit : uint32_t {
  kMemoryCost = 1u << 0,
  kTimeCost = 1u << 1,
  kOutputLen = 1u << 2,
  kParallelism = 1u << 3,
  kAlgorithm = 1u << 4,  // a position in Algorithm, already range-checked
  kVersion = 1u << 5,    // a position in Version, already range-checked
  kSecret = 1u << 6,
  kSalt = 1u << 7,
};

struct CallRecord {
  uint32_t present;
  uint32_t memoryCost, timeCost, outputLen, parallelism, algorithm, version;
  const uint8_t* secret;
  uint32_t secretLength;
  const uint8_t* salt;
  uint32_t saltLength;
  const uint8_t* password;
  uint32_t passwordLength;
  const uint8_t* encoded;  // verification only
  uint32_t encodedLength;
  // Results: the output (a raw tag or an encoded string), owned by the
  // caller until argon2_release, and verification's answer.
  uint8_t* output;
  uint32_t outputLength;
  uint32_t matches;
};

static_assert(sizeof(CallRecord) == 18 * sizeof(uint32_t));

}  // namespace fastargon2::wasm
