// Where an AddonError becomes a JavaScript Error: an ordinary Error whose
// `message` is the error's text and whose `code` is its status name, with no
// other own property. JavaScript thread only.
#pragma once

#include <node_api.h>

#include <string_view>

#include "bridge/outcome.h"
#include "core/addon_error.h"

namespace fastargon2 {

// The error of a failed Node-API call: its recorded status and a fixed text.
AddonError napiFailure(napi_status status, std::string_view text);

// Never fails; if the host cannot build the strings or the object the result
// may be incomplete (or null), which napi_throw and napi_reject_deferred accept.
napi_value toJsError(napi_env env, AddonError error);

// Like toJsError, but a failing Node-API call yields a new AddonError (empty
// message, that call's status) and the calls after it are not made.
Outcome<napi_value> toJsErrorStrict(napi_env env, AddonError error);

// Throws the error into JavaScript, unless JavaScript code already threw:
// a pending exception always reaches the caller unchanged.
void throwError(napi_env env, AddonError error);

}  // namespace fastargon2
