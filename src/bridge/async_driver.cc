#include <cstdint>
#include <optional>
#include <utility>

#include "bridge/abort_signal.h"
#include "bridge/binding_frame.h"
#include "bridge/drivers.h"
#include "bridge/js_error.h"
#include "bridge/memory_wait.h"
#include "bridge/operations.h"
#include "bridge/owned_inputs.h"
#include "core/memory/working_memory.h"
#include "platform/threads.h"

namespace fastargon2 {

namespace {

// One per queued call. The work item owns it from napi_create_async_work
// until complete takes it back and frees it.
template <class Operation>
struct Baton {
  Baton(OwnedInputs i, AbortHandle a, napi_deferred d)
      : inputs(std::move(i)), abort(std::move(a)), deferred(d) {}

  OwnedInputs inputs;
  AbortHandle abort;
  napi_deferred deferred;
  napi_async_work work = nullptr;
  // The working memory the computation asks for, and what of it is held for
  // the call from its start until execute hands it to the computation.
  uint64_t memory = 0;
  uint64_t held = 0;
  // Until when it may wait for memory (memory_wait.h); 0 once it may not.
  int64_t deadline = 0;
  // Written by execute only; empty if it never ran.
  std::optional<ResultCode> code;
  typename Operation::Value value{};
};

template <class Operation>
void execute(napi_env, void* data) {
  // Runs on a Node-API worker thread: owned inputs in, value and code out.
  auto* baton = static_cast<Baton<Operation>*>(data);
  // The room held since the call was started goes to the computation as it
  // takes its piece; what a computation that never got that far leaves is
  // let go here.
  OperationSettings settings;
  settings.engine.heldMemory = &baton->held;
  baton->code = Operation::compute(baton->inputs, baton->value, settings);
  if (baton->held != 0) processWorkingMemory().releaseReserved(std::exchange(baton->held, 0));
}

template <class Operation>
void complete(napi_env env, napi_status status, void* data);
template <class Operation>
void completeWithoutPump(napi_env env, napi_status status, void* data);

template <class Operation>
napi_status createWork(napi_env env, Baton<Operation>& baton) {
  napi_value undefined = nullptr;
  const napi_status status = napi_get_undefined(env, &undefined);
  if (status != napi_ok) return status;
  return napi_create_async_work(env, nullptr, undefined, execute<Operation>, complete<Operation>,
                                &baton, &baton.work);
}

// Queues the work with what `hold` holds for it.
template <class Operation>
napi_status startWork(napi_env env, Baton<Operation>& baton, const WorkingMemory::Hold& hold) {
  baton.held = hold.held;
  const napi_status status = napi_queue_async_work(env, baton.work);
  if (status != napi_ok) {
    if (baton.held != 0) processWorkingMemory().releaseReserved(std::exchange(baton.held, 0));
    return status;
  }
  baton.abort.markQueued(baton.work);
  return napi_ok;
}

template <class Operation>
void withdrawWaiting(napi_env env, void* call) {
  auto* baton = static_cast<Baton<Operation>*>(call);
  MemoryWaitQueue* queue = MemoryWaitQueue::existing(env);
  if (queue != nullptr) queue->remove(baton);
  // Withdrawn before it ran, as a cancelled work item is. The queue is not
  // tried here: the signal's handler is walking its list.
  completeWithoutPump<Operation>(env, napi_cancelled, baton);
}

template <class Operation>
WaitingCall::Try tryStartWaiting(napi_env env, void* call) {
  auto* baton = static_cast<Baton<Operation>*>(call);
  const WorkingMemory::Hold hold = processWorkingMemory().holdFor(baton->memory);
  if (hold.outlook == WorkingMemory::Outlook::Later) return WaitingCall::Try::Waits;
  // Fits now, or never will: then it runs to its refusal, in order.
  const napi_status status = startWork(env, *baton, hold);
  if (status != napi_ok) completeWithoutPump<Operation>(env, status, baton);
  return WaitingCall::Try::Started;
}

template <class Operation>
void expireWaiting(napi_env env, void* call) {
  auto* baton = static_cast<Baton<Operation>*>(call);
  baton->code = ResultCode::MemoryAllocationError;
  baton->deadline = 0;
  complete<Operation>(env, napi_ok, baton);
}

template <class Operation>
void discardWaiting(napi_env env, void* call) {
  auto* baton = static_cast<Baton<Operation>*>(call);
  baton->abort.markSettled();
  napi_delete_async_work(env, baton->work);
  miDelete(baton);
}

// Puts the call in this environment's queue to wait for memory; false when
// it cannot wait (no queue, or past its deadline).
template <class Operation>
bool wait(napi_env env, Baton<Operation>& baton, bool front) {
  if (baton.deadline == 0 || platform::monotonicNanoseconds() >= baton.deadline) return false;
  MemoryWaitQueue* queue = MemoryWaitQueue::of(env);
  if (queue == nullptr) return false;
  const WaitingCall waiting{&baton, baton.deadline, tryStartWaiting<Operation>,
                            expireWaiting<Operation>, discardWaiting<Operation>};
  if (!queue->add(env, waiting, front)) return false;
  baton.abort.markWaiting(withdrawWaiting<Operation>, &baton);
  return true;
}

// Starts a call that has its work item: now, or once its memory fits.
// Behind calls already waiting when it weighs its memory, so that they
// start in order.
template <class Operation>
napi_status startOrWait(napi_env env, Baton<Operation>& baton) {
  if (!WorkingMemory::weighs(baton.memory)) return startWork(env, baton, {});
  MemoryWaitQueue* queue = MemoryWaitQueue::existing(env);
  if (queue != nullptr && !queue->empty() && wait(env, baton, false)) return napi_ok;
  const WorkingMemory::Hold hold = processWorkingMemory().holdFor(baton.memory);
  if (hold.outlook == WorkingMemory::Outlook::Later && wait(env, baton, false)) return napi_ok;
  return startWork(env, baton, hold);
}

// A computation refused for memory that this process's other computations
// hold goes back to the head of the queue instead of settling: true when
// it did (a fresh work item, as the old one is spent).
template <class Operation>
bool waitAgain(napi_env env, napi_status status, Baton<Operation>& baton) {
  if (status != napi_ok || baton.code != ResultCode::MemoryAllocationError ||
      !WorkingMemory::weighs(baton.memory) || baton.deadline == 0 ||
      platform::monotonicNanoseconds() >= baton.deadline) {
    return false;
  }
  // Refused for something else (its result, or another process's use)
  // when its working memory would fit now, or could never fit.
  const WorkingMemory::Hold hold = processWorkingMemory().holdFor(baton.memory);
  if (hold.outlook != WorkingMemory::Outlook::Later) {
    if (hold.held != 0) processWorkingMemory().releaseReserved(hold.held);
    return false;
  }
  const napi_async_work spent = baton.work;
  if (createWork(env, baton) != napi_ok) {
    baton.work = spent;
    return false;
  }
  if (!wait(env, baton, true)) {
    napi_delete_async_work(env, baton.work);
    baton.work = spent;
    return false;
  }
  baton.code.reset();
  baton.value = typename Operation::Value{};
  napi_delete_async_work(env, spent);
  return true;
}

// Settles the Promise with the outcome; a failure here has no caller to go to.
template <class Operation>
MaybeError settle(napi_env env, napi_status status, Baton<Operation>& baton) {
  if (status == napi_cancelled) {
    // Withdrawn by the abort handler: the computation never ran.
    Outcome<napi_value> error = makeCancellationError(env);
    if (!error) return error.takeError();
    const napi_status rejected = napi_reject_deferred(env, baton.deferred, *error);
    if (rejected != napi_ok) return napiFailure(rejected, "Reject AbortError failed");
    return std::nullopt;
  }

  std::optional<AddonError> rejection;
  if (status != napi_ok) {
    rejection = napiFailure(status, "");
  } else if (!baton.code.has_value()) {
    // The host reported success without running the computation.
    rejection = AddonError(ErrorStatus::GenericFailure, "");
  } else if (*baton.code != ResultCode::Ok) {
    rejection = fromResultCode(*baton.code);
  } else {
    Outcome<napi_value> value = Operation::convert(env, baton.value);
    if (!value) {
      rejection = value.takeError();
    } else {
      const napi_status resolved = napi_resolve_deferred(env, baton.deferred, *value);
      if (resolved != napi_ok) return napiFailure(resolved, "Resolve promise failed");
      return std::nullopt;
    }
  }
  const napi_status rejected =
      napi_reject_deferred(env, baton.deferred, toJsError(env, std::move(*rejection)));
  if (rejected != napi_ok) return napiFailure(rejected, "Reject promise failed");
  return std::nullopt;
}

template <class Operation>
void complete(napi_env env, napi_status status, void* data) {
  // Runs on the JavaScript thread, once per work item, also while the
  // environment is being torn down (a terminated worker): then the settling
  // calls may fail, and everything is freed all the same.
  auto* baton = static_cast<Baton<Operation>*>(data);
  if (waitAgain(env, status, *baton)) return;
  completeWithoutPump<Operation>(env, status, data);
  // What this call held is back: the calls waiting for memory may fit.
  if (MemoryWaitQueue* queue = MemoryWaitQueue::existing(env)) queue->pump(env);
}

template <class Operation>
void completeWithoutPump(napi_env env, napi_status status, void* data) {
  auto* baton = static_cast<Baton<Operation>*>(data);
  // Withdrawn from the pool's queue before execute handed the hold over.
  if (baton->held != 0) processWorkingMemory().releaseReserved(std::exchange(baton->held, 0));
  const napi_async_work work = baton->work;
  MaybeError failure = settle(env, status, *baton);

  // From here on the abort handler leaves this call alone.
  baton->abort.markSettled();
  // Frees the copies and releases the secret and salt references (a failed
  // release throws at once), and drops the baton's hold on the abort state.
  miDelete(baton);

  // The host is done with the work item once this callback runs, so it is
  // deleted on every path, an internal failure included.
  const napi_status deleted = napi_delete_async_work(env, work);
  if (failure) {
    // No JavaScript caller: this surfaces as an exception of the callback.
    throwError(env, std::move(*failure));
  } else if (deleted != napi_ok) {
    throwError(env, napiFailure(deleted, "Delete async work failed"));
  }
}

// Lets go of the deferred of a Promise that is never handed to JavaScript:
// resolving frees it without raising an unhandled rejection.
void dropDeferred(napi_env env, napi_deferred deferred, napi_value undefined) {
  napi_resolve_deferred(env, deferred, undefined);
}

// Takes the inputs, creates the Promise, queues the baton and marks the call
// queued on its signal. On failure
// nothing is left behind: no baton, no work item, and the unreturned
// Promise's deferred is let go.
template <class Operation>
Outcome<napi_value> queue(napi_env env, ReadArguments read, AbortHandle& abort) {
  // Taken after the signal too: its onabort setter may have run JavaScript.
  Outcome<OwnedInputs> inputs = OwnedInputs::take(env, std::move(read));
  if (!inputs) return inputs.takeError();

  napi_value undefined = nullptr;
  napi_status status = napi_get_undefined(env, &undefined);
  if (status != napi_ok) return napiFailure(status, "Get undefined failed in async_work::run");

  napi_deferred deferred = nullptr;
  napi_value promise = nullptr;
  status = napi_create_promise(env, &deferred, &promise);
  if (status != napi_ok) return napiFailure(status, "Create promise failed in async_work::run");

  auto* baton = miTryNew<Baton<Operation>>(std::move(*inputs), abort, deferred);
  if (baton == nullptr) {
    dropDeferred(env, deferred, undefined);
    return fromResultCode(ResultCode::MemoryAllocationError);
  }

  status = napi_create_async_work(env, promise, undefined, execute<Operation>, complete<Operation>,
                                  baton, &baton->work);
  if (status != napi_ok) {
    miDelete(baton);
    dropDeferred(env, deferred, undefined);
    return napiFailure(status, "Create async work failed in async_work::run");
  }
  baton->memory = Operation::workingMemory(baton->inputs);
  baton->deadline = MemoryWaitQueue::deadlineFromNow();
  // Read before queuing: from then on a worker thread may be writing the baton.
  const napi_async_work work = baton->work;
  status = startOrWait(env, *baton);
  if (status != napi_ok) {
    // Never queued, so no callback will come: everything goes here.
    napi_delete_async_work(env, work);
    miDelete(baton);
    dropDeferred(env, deferred, undefined);
    return napiFailure(status, "Queue async work failed in async_work::run");
  }
  return promise;
}

template <class Operation>
Outcome<napi_value> callAsync(napi_env env, Arguments<argumentSlots(Operation::kInputs)>& argv) {
  Outcome<ReadArguments> read = readArguments(env, argv.data(), Operation::kInputs);
  if (!read) return read.takeError();
  Outcome<AbortHandle> abort = readSignal(env, argv[signalSlot(Operation::kInputs)]);
  if (!abort) return abort.takeError();

  Outcome<napi_value> promise = queue<Operation>(env, std::move(*read), *abort);
  if (!promise) abort->markSettled();  // never queued: the call is over
  return promise;
}

}  // namespace

template <class Operation>
napi_value runAsync(napi_env env, napi_callback_info info) {
  return runBinding<argumentSlots(Operation::kInputs)>(env, info, callAsync<Operation>);
}

template napi_value runAsync<HashOperation>(napi_env, napi_callback_info);
template napi_value runAsync<RawHashOperation>(napi_env, napi_callback_info);
template napi_value runAsync<VerifyOperation>(napi_env, napi_callback_info);

}  // namespace fastargon2
