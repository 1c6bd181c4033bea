// Abort signals: where a queued call stands (Open, Settled, Aborted) and
// every change of it. The signal object keeps a list of its calls; its
// "onabort" handler withdraws those still waiting in the queue. JavaScript
// thread only, the handle's copies included.
#pragma once

#include <node_api.h>

#include "bridge/outcome.h"

namespace fastargon2 {

// One call's place in its signal's list, held by the list, the binding and
// the queued work. An empty handle (a call without a signal) ignores every
// transition.
class AbortHandle {
 public:
  AbortHandle() = default;
  AbortHandle(const AbortHandle& other);
  AbortHandle(AbortHandle&& other) noexcept;
  AbortHandle& operator=(AbortHandle other) noexcept;
  ~AbortHandle();

  // The work is in the queue: from now on the handler may withdraw it.
  void markQueued(napi_async_work work);
  // The call waits for memory, its work not queued (memory_wait.h): the
  // handler withdraws it by calling `withdraw(env, call)`, which settles it.
  void markWaiting(void (*withdraw)(napi_env env, void* call), void* call);
  // The call is over: its Promise is settled, or it never got queued. The
  // next call on the same signal drops the entry.
  void markSettled();

 private:
  friend struct SignalList;  // the list wrapped onto the signal object
  friend Outcome<AbortHandle> readSignal(napi_env env, napi_value value);
  struct Cell;
  explicit AbortHandle(Cell* cell) : cell_(cell) {}
  Cell* cell_ = nullptr;
};

// Undefined or null is no signal (an empty handle). Any other value is taken
// as the signal object (its class and its `aborted` flag are not looked at):
// the call is appended to its list and its "onabort" is set to the module's
// handler. The list is found again by this copy's type tag; an object that
// another add-on or another copy of this module has wrapped is not touched,
// and the call goes without a signal, so firing it withdraws nothing.
Outcome<AbortHandle> readSignal(napi_env env, napi_value value);

// The rejection of a withdrawn call: an Error with message "AbortError",
// code "Cancelled" and name "AbortError".
Outcome<napi_value> makeCancellationError(napi_env env);

}  // namespace fastargon2
