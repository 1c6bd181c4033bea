// The queued work behind hash, hashRaw and verify. A task owns copies of
// every byte its computation reads, so the worker thread never looks at a
// JavaScript value; runTask creates the Promise and queues the task, and the
// completion settles the Promise on the JavaScript thread and frees it all.
//
//   HashTask task(std::move(*inputs));   // inputs: Outcome<OwnedInputs>
//   Outcome<StartedTask> started = runTask(env, std::move(task), entry.state);
//   return started->promise;
#pragma once

#include <node_api.h>

#include <cstdint>
#include <utility>

#include "bridge/conversions.h"
#include "bridge/options_reader.h"
#include "bridge/outcome.h"
#include "bridge/owned_inputs.h"
#include "core/module_allocator.h"
#include "core/option_values.h"
#include "core/secure_bytes.h"

namespace argon2native {

// A value shared by a few holders on one JavaScript thread: the count and
// the value are plain, because every holder is created, read and dropped
// on that thread. An empty handle holds nothing.
template <class T>
class SharedCell {
 public:
  SharedCell() = default;
  // Empty when the cell cannot be allocated.
  static SharedCell make(T value) { return SharedCell(miTryNew<Box>(Box{std::move(value), 1})); }

  SharedCell(const SharedCell& other) : box_(other.box_) {
    if (box_ != nullptr) ++box_->holds;
  }
  SharedCell(SharedCell&& other) noexcept : box_(std::exchange(other.box_, nullptr)) {}
  SharedCell& operator=(SharedCell other) noexcept {
    std::swap(box_, other.box_);
    return *this;
  }
  ~SharedCell() {
    if (box_ != nullptr && --box_->holds == 0) miDelete(box_);
  }

  explicit operator bool() const { return box_ != nullptr; }
  T& operator*() const { return box_->value; }

 private:
  struct Box {
    T value;
    uint32_t holds;
  };
  explicit SharedCell(Box* box) : box_(box) {}
  Box* box_ = nullptr;
};

// Where a queued call stands, as the abort handler and the completion see it.
enum class AbortState : uint8_t {
  Open = 0,     // queued or running; the Promise is not settled
  Settled = 1,  // the completion has run (or the call never got queued)
  Aborted = 2,  // withdrawn from the queue; the completion has not run yet
};
using StateCell = SharedCell<AbortState>;

// hash: the encoded hash string.
class HashTask {
 public:
  using Value = MiString;
  explicit HashTask(OwnedInputs inputs) : inputs_(std::move(inputs)) {}
  Outcome<Value> run() const;
  static Outcome<napi_value> toJs(napi_env env, Value& value);

 private:
  OwnedInputs inputs_;
};

// hashRaw: the raw tag, as a Buffer.
class RawHashTask {
 public:
  using Value = SecureBytes;
  explicit RawHashTask(OwnedInputs inputs) : inputs_(std::move(inputs)) {}
  Outcome<Value> run() const;
  static Outcome<napi_value> toJs(napi_env env, Value& value);

 private:
  OwnedInputs inputs_;
};

// verify: whether the password matches the stored string.
class VerifyTask {
 public:
  using Value = bool;
  // `hashed` must already own its bytes.
  VerifyTask(ByteInput hashed, OwnedInputs inputs)
      : hashed_(std::move(hashed)), inputs_(std::move(inputs)) {}
  Outcome<Value> run() const;
  static Outcome<napi_value> toJs(napi_env env, Value& value);

 private:
  ByteInput hashed_;
  OwnedInputs inputs_;
};

struct StartedTask {
  napi_async_work work;
  napi_value promise;
};

// Creates the Promise and queues the task. `state` is the call's cell when
// it was given a signal, else empty and a fresh Open cell is made. On
// failure nothing is left behind: the task is released, no work item
// remains, and the unreturned Promise's deferred is let go.
Outcome<StartedTask> runTask(napi_env env, HashTask task, StateCell state);
Outcome<StartedTask> runTask(napi_env env, RawHashTask task, StateCell state);
Outcome<StartedTask> runTask(napi_env env, VerifyTask task, StateCell state);

}  // namespace argon2native
