#include "bridge/async_task.h"

#include <optional>

#include "bridge/abort_signal.h"
#include "bridge/js_error.h"
#include "core/hash_operations.h"
#include "core/result_code.h"

namespace argon2native {

namespace {

// One per queued call. The work item owns it from napi_create_async_work
// until completeTask takes it back and frees it.
template <class Task>
struct WorkRecord {
  WorkRecord(Task t, StateCell s, napi_deferred d)
      : task(std::move(t)), state(std::move(s)), deferred(d) {}

  Task task;
  StateCell state;
  napi_deferred deferred;
  std::optional<Outcome<typename Task::Value>> result;  // written by executeTask only
  napi_async_work work = nullptr;
};

template <class Task>
void executeTask(napi_env, void* data) {
  // Runs on a Node-API worker thread: owned inputs in, outcome out, nothing else.
  auto* record = static_cast<WorkRecord<Task>*>(data);
  record->result.emplace(record->task.run());
}

// Settles the Promise with the outcome; a failure here has no caller to go to.
template <class Task>
MaybeError settle(napi_env env, napi_status status, WorkRecord<Task>& record) {
  if (status == napi_cancelled) {
    // Withdrawn by the abort handler: the computation never ran.
    Outcome<napi_value> error = makeCancellationError(env);
    if (!error) return error.takeError();
    const napi_status rejected = napi_reject_deferred(env, record.deferred, *error);
    if (rejected != napi_ok) return napiFailure(rejected, "Reject AbortError failed");
    return std::nullopt;
  }

  std::optional<AddonError> rejection;
  if (status != napi_ok) {
    rejection = napiFailure(status, "");
  } else if (!record.result.has_value()) {
    // The host reported success without running the computation.
    rejection = AddonError(ErrorStatus::GenericFailure, "");
  } else if (!record.result->ok()) {
    rejection = record.result->takeError();
  } else {
    Outcome<napi_value> value = Task::toJs(env, record.result->value());
    if (!value) {
      rejection = value.takeError();
    } else {
      const napi_status resolved = napi_resolve_deferred(env, record.deferred, *value);
      if (resolved != napi_ok) return napiFailure(resolved, "Resolve promise failed");
      return std::nullopt;
    }
  }
  const napi_status rejected =
      napi_reject_deferred(env, record.deferred, toJsError(env, std::move(*rejection)));
  if (rejected != napi_ok) return napiFailure(rejected, "Reject promise failed");
  return std::nullopt;
}

template <class Task>
void completeTask(napi_env env, napi_status status, void* data) {
  // Runs on the JavaScript thread, once per work item, also while the
  // environment is being torn down (a terminated worker): then the settling
  // calls may fail, and everything is freed all the same.
  auto* record = static_cast<WorkRecord<Task>*>(data);
  const napi_async_work work = record->work;
  MaybeError failure = settle(env, status, *record);

  // From here on the abort handler leaves this call alone.
  *record->state = AbortState::Settled;
  // Frees the copies and releases the secret and salt references (a failed
  // release throws at once), and drops the record's hold on the state.
  miDelete(record);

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

template <class Task>
Outcome<StartedTask> startTask(napi_env env, Task task, StateCell state) {
  napi_value undefined = nullptr;
  napi_status status = napi_get_undefined(env, &undefined);
  if (status != napi_ok) return napiFailure(status, "Get undefined failed in async_work::run");

  napi_deferred deferred = nullptr;
  napi_value promise = nullptr;
  status = napi_create_promise(env, &deferred, &promise);
  if (status != napi_ok) return napiFailure(status, "Create promise failed in async_work::run");

  if (!state) state = StateCell::make(AbortState::Open);
  auto* record =
      state ? miTryNew<WorkRecord<Task>>(std::move(task), std::move(state), deferred) : nullptr;
  if (record == nullptr) {
    dropDeferred(env, deferred, undefined);
    return fromResultCode(ResultCode::MemoryAllocationError);
  }

  status = napi_create_async_work(env, promise, undefined, executeTask<Task>, completeTask<Task>,
                                  record, &record->work);
  if (status != napi_ok) {
    miDelete(record);
    dropDeferred(env, deferred, undefined);
    return napiFailure(status, "Create async work failed in async_work::run");
  }
  // Read before queuing: from then on a worker thread may be writing the record.
  const napi_async_work work = record->work;
  status = napi_queue_async_work(env, work);
  if (status != napi_ok) {
    // Never queued, so no callback will come: everything goes here.
    napi_delete_async_work(env, work);
    miDelete(record);
    dropDeferred(env, deferred, undefined);
    return napiFailure(status, "Queue async work failed in async_work::run");
  }
  return StartedTask{work, promise};
}

}  // namespace

Outcome<MiString> HashTask::run() const {
  MiString encoded;
  const ResultCode code =
      computeEncodedHash(inputs_.password(), inputs_.values(), kHostResultCeiling, encoded);
  if (code != ResultCode::Ok) return fromResultCode(code);
  return encoded;
}

Outcome<napi_value> HashTask::toJs(napi_env env, MiString& value) { return makeString(env, value); }

Outcome<SecureBytes> RawHashTask::run() const {
  SecureBytes raw;
  const ResultCode code =
      computeRawHash(inputs_.password(), inputs_.values(), kHostResultCeiling, raw);
  if (code != ResultCode::Ok) return fromResultCode(code);
  return raw;
}

Outcome<napi_value> RawHashTask::toJs(napi_env env, SecureBytes& value) {
  return makeBuffer(env, std::move(value));
}

Outcome<bool> VerifyTask::run() const {
  bool matches = false;
  const ResultCode code =
      verifyEncodedHash(hashed_.text(), inputs_.password(), inputs_.values(), matches);
  if (code != ResultCode::Ok) return fromResultCode(code);
  return matches;
}

Outcome<napi_value> VerifyTask::toJs(napi_env env, bool& value) { return makeBoolean(env, value); }

Outcome<StartedTask> runTask(napi_env env, HashTask task, StateCell state) {
  return startTask(env, std::move(task), std::move(state));
}

Outcome<StartedTask> runTask(napi_env env, RawHashTask task, StateCell state) {
  return startTask(env, std::move(task), std::move(state));
}

Outcome<StartedTask> runTask(napi_env env, VerifyTask task, StateCell state) {
  return startTask(env, std::move(task), std::move(state));
}

}  // namespace argon2native
