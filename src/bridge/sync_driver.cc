#include "bridge/binding_frame.h"
#include "bridge/drivers.h"
#include "bridge/operations.h"
#include "bridge/owned_inputs.h"

namespace fastargon2 {

namespace {

template <class Operation>
Outcome<napi_value> callSync(napi_env env, Arguments<argumentSlots(Operation::kInputs)>& argv) {
  Outcome<ReadArguments> read = readArguments(env, argv.data(), Operation::kInputs);
  if (!read) return read.takeError();
  Outcome<OwnedInputs> inputs = OwnedInputs::take(env, std::move(*read));
  if (!inputs) return inputs.takeError();

  typename Operation::Value value{};
  const ResultCode code = Operation::compute(*inputs, value);
  if (code != ResultCode::Ok) return fromResultCode(code);
  // Passed by reference, so an operation may move its value out, as RawHashOperation does.
  return Operation::convert(env, value);
}

}  // namespace

template <class Operation>
napi_value runSync(napi_env env, napi_callback_info info) {
  return runBinding<argumentSlots(Operation::kInputs)>(env, info, callSync<Operation>);
}

// The template's body is visible only in this file, so each operation needs an instantiation here
// for other files to link against.
template napi_value runSync<HashOperation>(napi_env, napi_callback_info);
template napi_value runSync<RawHashOperation>(napi_env, napi_callback_info);
template napi_value runSync<VerifyOperation>(napi_env, napi_callback_info);

}  // namespace fastargon2
