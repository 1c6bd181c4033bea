// hash, hashRaw and verify: the arguments are converted on the JavaScript
// thread exactly as the synchronous forms convert them, and any failure so
// far is thrown at once, with no Promise. The work then runs on the Node-API
// worker pool, and only what happens there reaches JavaScript as a rejection.
#include <optional>
#include <utility>

#include "bridge/abort_signal.h"
#include "bridge/async_task.h"
#include "bridge/conversions.h"
#include "bridge/js_error.h"
#include "bridge/options_reader.h"
#include "surface/binding_frame.h"
#include "surface/call_inputs.h"
#include "surface/exports.h"

namespace argon2native {

namespace {

// The signal entry of a call while its binding runs. A call that fails
// before its work is queued is over: its entry is marked settled, so that
// the next call on the same signal drops it from the list.
class CallSignal {
 public:
  explicit CallSignal(std::optional<SignalEntry> entry) : entry_(std::move(entry)) {}
  ~CallSignal() {
    if (entry_ && !queued_) *entry_->state = AbortState::Settled;
  }
  CallSignal(const CallSignal&) = delete;
  CallSignal& operator=(const CallSignal&) = delete;

  StateCell state() const { return entry_ ? entry_->state : StateCell(); }

  // After a successful runTask: from now on the handler can withdraw it.
  napi_value queued(const StartedTask& started) {
    if (entry_) *entry_->work = started.work;
    queued_ = true;
    return started.promise;
  }

 private:
  std::optional<SignalEntry> entry_;
  bool queued_ = false;
};

template <class Task>
Outcome<napi_value> hashCall(napi_env env, Arguments<3>& argv) {
  Outcome<ByteInput> password = readByteInput(env, argv[0]);
  if (!password) return password.takeError();
  Outcome<Options> options = readOptions(env, argv[1]);
  if (!options) return options.takeError();
  Outcome<std::optional<SignalEntry>> entry = readSignal(env, argv[2]);
  if (!entry) return entry.takeError();
  CallSignal signal(std::move(*entry));
  // Settled after the signal too: its onabort setter may have run JavaScript.
  // From here the task copies the current secret and salt windows.
  if (MaybeError failure = settleInputs(env, *password, *options)) return *failure;

  Outcome<OwnedInputs> inputs = OwnedInputs::take(std::move(*password), std::move(*options));
  if (!inputs) return inputs.takeError();
  Outcome<StartedTask> started = runTask(env, Task(std::move(*inputs)), signal.state());
  if (!started) return started.takeError();
  return signal.queued(*started);
}

Outcome<napi_value> verifyCall(napi_env env, Arguments<4>& argv) {
  Outcome<ByteInput> hashed = readByteInput(env, argv[0]);
  if (!hashed) return hashed.takeError();
  Outcome<ByteInput> password = readByteInput(env, argv[1]);
  if (!password) return password.takeError();
  Outcome<Options> options = readOptions(env, argv[2]);
  if (!options) return options.takeError();
  Outcome<std::optional<SignalEntry>> entry = readSignal(env, argv[3]);
  if (!entry) return entry.takeError();
  CallSignal signal(std::move(*entry));
  if (MaybeError failure = settleVerifyInputs(env, *hashed, *password, *options)) return *failure;

  Outcome<OwnedInputs> inputs = OwnedInputs::take(std::move(*password), std::move(*options));
  if (!inputs) return inputs.takeError();
  Outcome<StartedTask> started =
      runTask(env, VerifyTask(std::move(*hashed), std::move(*inputs)), signal.state());
  if (!started) return started.takeError();
  return signal.queued(*started);
}

}  // namespace

napi_value hashBinding(napi_env env, napi_callback_info info) {
  return runBinding<3>(env, info, hashCall<HashTask>);
}

napi_value hashRawBinding(napi_env env, napi_callback_info info) {
  return runBinding<3>(env, info, hashCall<RawHashTask>);
}

napi_value verifyBinding(napi_env env, napi_callback_info info) {
  return runBinding<4>(env, info, verifyCall);
}

}  // namespace argon2native
