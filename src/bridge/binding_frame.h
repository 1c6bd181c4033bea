// The frame both drivers run a binding in: fetch a fixed number of argument
// slots, let the body convert them in order and compute (or queue), then
// either return its value or throw the first error. The body returns early on
// its first failure; what earlier conversions took (an Options record's
// references) is released by their destructors on the way out.
#pragma once

#include <node_api.h>

#include <array>
#include <cstddef>

#include "bridge/js_error.h"
#include "bridge/outcome.h"

namespace fastargon2 {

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

}  // namespace fastargon2
