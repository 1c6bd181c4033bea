// The step between converting a call's arguments and using them, the same
// for the synchronous and the asynchronous exports. It runs after the last
// conversion, since JavaScript that ran in between (a later getter, a
// signal's onabort setter) may have detached or refilled a byte array.
// JavaScript thread only.
#pragma once

#include <node_api.h>

#include "bridge/conversions.h"
#include "bridge/options_reader.h"
#include "bridge/outcome.h"

namespace argon2native {

// The password stops referring to JavaScript (a byte array's bytes are
// copied), and the secret and salt windows are current.
inline MaybeError settleInputs(napi_env env, ByteInput& password, Options& options) {
  if (MaybeError failure = password.makeOwned(env)) return failure;
  return options.refreshViews();
}

// The same for verification, the hashed string copied first; then the
// hashed string must be text. The password is not checked: it takes any
// bytes, as the hashing exports do, so every hash made from bytes verifies.
inline MaybeError settleVerifyInputs(napi_env env, ByteInput& hashed, ByteInput& password,
                                     Options& options) {
  if (MaybeError failure = hashed.makeOwned(env)) return failure;
  if (MaybeError failure = settleInputs(env, password, options)) return failure;
  return checkText(hashed);
}

}  // namespace argon2native
