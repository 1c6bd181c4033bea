// Reads the options argument of every export into an Options record: the
// plain values the operations use, plus the references that keep the caller's
// `secret` and `salt` arrays alive while their bytes are read in place.
// JavaScript thread only, including the release of the record.
#pragma once

#include <node_api.h>

#include "bridge/conversions.h"
#include "bridge/outcome.h"
#include "core/enumerations.h"
#include "core/option_values.h"

namespace fastargon2 {

struct Options {
  // values.secret and values.salt point into secretArray and saltArray.
  OptionValues values;
  ByteArrayView secretArray;
  ByteArrayView saltArray;

  // Re-reads the windows of `secret` and `salt` into `values`: call it after
  // the last conversion of the call, since JavaScript that ran in between
  // (a later getter, a setter on a signal) may have detached their buffers.
  MaybeError refreshViews();
};

// Undefined or null (or a missing argument) gives a record with every field
// absent. Otherwise the keys are read in their fixed order, memoryCost,
// timeCost, outputLen, parallelism, algorithm, version, secret, salt, and the
// first failure ends the read: later getters never run.
Outcome<Options> readOptions(napi_env env, napi_value value);

// A present property's value as an enumeration member (no key suffix).
Outcome<Algorithm> readAlgorithm(napi_env env, napi_value value);
Outcome<Version> readVersion(napi_env env, napi_value value);

}  // namespace fastargon2
