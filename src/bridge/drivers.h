// The two drivers of an operation row (operations.h), each a Node-API
// callback. Both convert the arguments on the JavaScript thread in the same
// order and throw any failure so far at once.
//
// runSync computes on the calling thread and returns the value.
//
// runAsync also reads the signal (the last slot), then queues the call on the
// Node-API worker pool and returns its Promise; only what happens from there
// reaches JavaScript as a rejection. The queued work is a baton: the owned
// inputs and room for the value; Execute runs the row's computation on a
// worker thread, calling core only; Complete converts on the JavaScript
// thread and settles the Promise.
//
//   {"hash", runAsync<HashOperation>}, {"hashSync", runSync<HashOperation>}
#pragma once

#include <node_api.h>

namespace fastargon2 {

// Instantiated for HashOperation, RawHashOperation and VerifyOperation.
template <class Operation>
napi_value runSync(napi_env env, napi_callback_info info);
template <class Operation>
napi_value runAsync(napi_env env, napi_callback_info info);

}  // namespace fastargon2
