// The asynchronous calls of one environment that wait for working memory:
// a call whose memory does not fit now, but would once this process's own
// computations give theirs back, waits here on the JavaScript thread (no
// worker thread is taken) instead of being refused. They start in the order
// they came: a weighed call that arrives while others wait goes behind them.
// Each waits at most kMaxMemoryWaitMs (lib/rules.json) and is then refused
// with "Memory allocation error"; its AbortSignal withdraws it sooner. The
// queue is tried again whenever a call of this environment settles, and
// every few milliseconds while anything waits (room other threads or
// environments give back shows only in the figures).
#pragma once

#include <node_api.h>

#include <cstdint>

#include "core/memory/module_allocator.h"

namespace fastargon2 {

// One waiting call, type-erased: the driver's baton and what to do with it.
struct WaitingCall {
  enum class Try : uint8_t { Started, Waits };
  void* call = nullptr;
  int64_t deadline = 0;  // monotonic nanoseconds
  // Starts the call when its memory fits (or can never fit: then it runs to
  // its refusal); Waits leaves it at the head of the queue.
  Try (*tryStart)(napi_env env, void* call) = nullptr;
  // Past its deadline: refused, settled, freed.
  void (*expire)(napi_env env, void* call) = nullptr;
  // The environment is going away: freed without settling.
  void (*discard)(napi_env env, void* call) = nullptr;
};

class MemoryWaitQueue {
 public:
  // This environment's, made on first use; nullptr when it cannot be made
  // (the call is then started at once, as if it could never wait).
  static MemoryWaitQueue* of(napi_env env);
  // This environment's if any call ever waited; nullptr otherwise.
  static MemoryWaitQueue* existing(napi_env env);

  bool empty() const { return calls_.empty(); }
  // At the back, or at the front for a call that was started and found no
  // room after all (it keeps its place and its deadline). False when the
  // queue cannot grow: the caller starts the call instead.
  bool add(napi_env env, const WaitingCall& call, bool front);
  // Takes a withdrawn call out; false when it is not waiting here.
  bool remove(const void* call);
  // Expires what is past its deadline, starts the calls at the head that
  // now fit, and keeps a timer while any call waits.
  void pump(napi_env env);

  static int64_t deadlineFromNow();

 private:
  static void finalize(napi_env env, void* data, void* hint);
  static napi_value onTimer(napi_env env, napi_callback_info info);
  void armTimer(napi_env env);

  MiVector<WaitingCall> calls_;
  bool pumping_ = false;
  bool pumpAgain_ = false;
  bool timerArmed_ = false;
};

}  // namespace fastargon2
