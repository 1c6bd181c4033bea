// Withdrawing queued calls with an AbortSignal. Every call made with a
// signal appends an entry to a list wrapped onto the signal object, and the
// module's "onabort" function, installed on the signal, walks that list and
// cancels each call whose work item is still queued. JavaScript thread only.
#pragma once

#include <node_api.h>

#include <optional>

#include "bridge/async_task.h"
#include "bridge/outcome.h"

namespace argon2native {

// One call's place in its signal's list. The binding holds the entry too,
// and stores the work handle into it once the work is queued.
struct SignalEntry {
  SharedCell<napi_async_work> work;  // null until queued, and for good if that failed
  StateCell state;                   // created Open, shared with the WorkRecord
};

// Undefined or null is no signal. Any other value is taken as the signal
// object (its class and its `aborted` flag are not looked at): the entry is
// appended to its list and its "onabort" is set to the module's handler.
// The list is found again by this copy's type tag; an object that another
// add-on or another copy of this module has wrapped is not touched, and the
// call goes without a signal (nullopt), so firing it withdraws nothing.
Outcome<std::optional<SignalEntry>> readSignal(napi_env env, napi_value value);

// The rejection of a withdrawn call: an Error with message "AbortError",
// code "Cancelled" and name "AbortError".
Outcome<napi_value> makeCancellationError(napi_env env);

}  // namespace argon2native
