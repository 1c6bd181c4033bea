// The operation table: hash, hashRaw and verify, one row each, run by both
// drivers (drivers.h). A row names the byte inputs its call reads before the
// options, what it computes in core from the owned inputs (no Node-API call:
// any thread), the working memory that computation will ask for (read on
// the JavaScript thread before it is queued), and how its value becomes
// JavaScript's (JavaScript thread).
#pragma once

#include <node_api.h>

#include <utility>

#include "bridge/conversions.h"
#include "bridge/outcome.h"
#include "bridge/owned_inputs.h"
#include "core/hash_operations.h"
#include "core/memory/module_allocator.h"
#include "core/memory/secure_bytes.h"
#include "core/result_code.h"

namespace fastargon2 {

// hash, hashSync: the encoded hash string.
struct HashOperation {
  static constexpr InputShape kInputs = InputShape::Password;
  using Value = MiString;
  static ResultCode compute(const OwnedInputs& in, Value& out,
                            const OperationSettings& settings = OperationSettings()) {
    return computeEncodedHash(in.password(), in.values(), kHostResultCeiling, out, settings);
  }
  static uint64_t workingMemory(const OwnedInputs& in) { return hashWorkingMemory(in.values()); }
  static Outcome<napi_value> convert(napi_env env, Value& value) { return makeString(env, value); }
};

// hashRaw, hashRawSync: the raw tag, as a Buffer.
struct RawHashOperation {
  static constexpr InputShape kInputs = InputShape::Password;
  using Value = SecureBytes;
  static ResultCode compute(const OwnedInputs& in, Value& out,
                            const OperationSettings& settings = OperationSettings()) {
    return computeRawHash(in.password(), in.values(), kHostResultCeiling, out, settings);
  }
  static uint64_t workingMemory(const OwnedInputs& in) { return hashWorkingMemory(in.values()); }
  static Outcome<napi_value> convert(napi_env env, Value& value) {
    return makeBuffer(env, std::move(value));
  }
};

// verify, verifySync: whether the password matches the stored string.
struct VerifyOperation {
  static constexpr InputShape kInputs = InputShape::StoredAndPassword;
  using Value = bool;
  static ResultCode compute(const OwnedInputs& in, Value& out,
                            const OperationSettings& settings = OperationSettings()) {
    return verifyEncodedHash(in.stored(), in.password(), in.values(), out, settings);
  }
  static uint64_t workingMemory(const OwnedInputs& in) { return verifyWorkingMemory(in.stored()); }
  static Outcome<napi_value> convert(napi_env env, Value& value) { return makeBoolean(env, value); }
};

}  // namespace fastargon2
