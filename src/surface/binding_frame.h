// The frame every function binding runs in: fetch a fixed number of argument
// slots, let the body convert them in order and compute, then either return
// the converted result or throw the first error. The body returns early on
// its first failed conversion; what earlier conversions took (an Options
// record's references) is released by their destructors on the way out.
//
//   napi_value hashSyncBinding(napi_env env, napi_callback_info info) {
//     return runBinding<3>(env, info, [](napi_env env, Arguments<3>& argv)
//                                         -> Outcome<napi_value> { ... });
//   }
#pragma once

#include <node_api.h>

#include <array>
#include <cstddef>

#include "bridge/js_error.h"
#include "bridge/outcome.h"

namespace argon2native {

// Slots the caller left out hold undefined; arguments past the slots are ignored.
template <size_t Slots>
using Arguments = std::array<napi_value, Slots>;

template <size_t Slots, class Body>
napi_value runBinding(napi_env env, napi_callback_info info, Body&& body) {
  Arguments<Slots> argv{};
  size_t argc = Slots;
  const napi_status status = napi_get_cb_info(env, info, &argc, argv.data(), nullptr, nullptr);
  if (status != napi_ok) {
    throwError(env, napiFailure(status, "Failed to initialize napi function call."));
    return nullptr;
  }
  Outcome<napi_value> result = body(env, argv);
  if (!result) {
    throwError(env, result.takeError());
    return nullptr;  // undefined; JavaScript sees only the exception
  }
  return result.value();
}

}  // namespace argon2native
