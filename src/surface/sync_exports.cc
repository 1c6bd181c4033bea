// hashRawSync, hashSync and verifySync: the operations run on the calling
// JavaScript thread, blocking it for the whole computation.
#include "bridge/conversions.h"
#include "bridge/js_error.h"
#include "bridge/options_reader.h"
#include "bridge/owned_inputs.h"
#include "core/hash_operations.h"
#include "core/result_code.h"
#include "surface/binding_frame.h"
#include "surface/call_inputs.h"
#include "surface/exports.h"

namespace argon2native {

namespace {

// The password is converted before the options, so when both are bad the password's error is the
// one thrown. The third slot is fetched but not read here.
Outcome<napi_value> hashRawSync(napi_env env, Arguments<3>& argv) {
  Outcome<ByteInput> password = readByteInput(env, argv[0]);
  if (!password) return password.takeError();
  Outcome<Options> options = readOptions(env, argv[1]);
  if (!options) return options.takeError();
  // Has to follow readOptions, whose getters may run JavaScript that changes the password's bytes,
  // and precede take, which moves both values away.
  if (MaybeError failure = settleInputs(env, *password, *options)) return *failure;
  Outcome<OwnedInputs> inputs = OwnedInputs::take(std::move(*password), std::move(*options));
  if (!inputs) return inputs.takeError();

  SecureBytes raw;
  // Any code but Ok becomes an error that runBinding throws, and raw is then dropped unused.
  const ResultCode code =
      computeRawHash(inputs->password(), inputs->values(), kHostResultCeiling, raw);
  if (code != ResultCode::Ok) return fromResultCode(code);
  return makeBuffer(env, std::move(raw));
}

// Takes the same steps as hashRawSync up to the computation, but returns a string instead of a
// buffer.
Outcome<napi_value> hashSync(napi_env env, Arguments<3>& argv) {
  Outcome<ByteInput> password = readByteInput(env, argv[0]);
  if (!password) return password.takeError();
  Outcome<Options> options = readOptions(env, argv[1]);
  if (!options) return options.takeError();
  if (MaybeError failure = settleInputs(env, *password, *options)) return *failure;
  // The salt is read twice, to hash and to write the string: from one copy.
  Outcome<OwnedInputs> inputs = OwnedInputs::take(std::move(*password), std::move(*options));
  if (!inputs) return inputs.takeError();

  MiString encoded;
  const ResultCode code =
      computeEncodedHash(inputs->password(), inputs->values(), kHostResultCeiling, encoded);
  if (code != ResultCode::Ok) return fromResultCode(code);
  return makeString(env, encoded);
}

// The hashed string comes first, so password and options sit one slot later than in the hashing
// calls.
Outcome<napi_value> verifySync(napi_env env, Arguments<4>& argv) {
  Outcome<ByteInput> hashed = readByteInput(env, argv[0]);
  if (!hashed) return hashed.takeError();
  Outcome<ByteInput> password = readByteInput(env, argv[1]);
  if (!password) return password.takeError();
  Outcome<Options> options = readOptions(env, argv[2]);
  if (!options) return options.takeError();
  // Also checks that hashed is text, which the text() call below relies on.
  if (MaybeError failure = settleVerifyInputs(env, *hashed, *password, *options)) return *failure;
  Outcome<OwnedInputs> inputs = OwnedInputs::take(std::move(*password), std::move(*options));
  if (!inputs) return inputs.takeError();

  // The answer is returned only when the code is Ok, so a verification that fails throws instead
  // of returning false.
  bool matches = false;
  const ResultCode code =
      verifyEncodedHash(hashed->text(), inputs->password(), inputs->values(), matches);
  if (code != ResultCode::Ok) return fromResultCode(code);
  return makeBoolean(env, matches);
}

}  // namespace

napi_value hashRawSyncBinding(napi_env env, napi_callback_info info) {
  return runBinding<3>(env, info, hashRawSync);
}

napi_value hashSyncBinding(napi_env env, napi_callback_info info) {
  return runBinding<3>(env, info, hashSync);
}

// The slot count must equal the size of the Arguments that verifySync takes, or this does not
// compile.
napi_value verifySyncBinding(napi_env env, napi_callback_info info) {
  return runBinding<4>(env, info, verifySync);
}

}  // namespace argon2native
