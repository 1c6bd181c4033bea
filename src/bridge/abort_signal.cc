#include "bridge/abort_signal.h"

#include <cstdint>
#include <utility>

#include "bridge/conversions.h"
#include "bridge/js_error.h"
#include "core/memory/module_allocator.h"
#include "core/result_code.h"
#include "platform/random_bytes.h"

namespace fastargon2 {

// Where a call stands, as the handler and the list see it.
enum class AbortState : uint8_t {
  Open,     // not queued yet, queued or running; the Promise is not settled
  Settled,  // the completion has run, or the call never got queued
  Aborted,  // withdrawn from the queue; the completion has not run yet
};

// Plain count and fields: every holder is made, read and dropped on the
// JavaScript thread, never by the worker that runs the computation.
struct AbortHandle::Cell {
  AbortState state = AbortState::Open;
  napi_async_work work = nullptr;  // null until queued, and for good if that failed
  // Set while the call waits for memory, its work not queued.
  void (*withdraw)(napi_env env, void* call) = nullptr;
  void* waiting = nullptr;
  uint32_t holds = 1;
};

AbortHandle::AbortHandle(const AbortHandle& other) : cell_(other.cell_) {
  if (cell_ != nullptr) ++cell_->holds;
}

AbortHandle::AbortHandle(AbortHandle&& other) noexcept
    : cell_(std::exchange(other.cell_, nullptr)) {}

AbortHandle& AbortHandle::operator=(AbortHandle other) noexcept {
  std::swap(cell_, other.cell_);
  return *this;
}

AbortHandle::~AbortHandle() {
  if (cell_ != nullptr && --cell_->holds == 0) miDelete(cell_);
}

void AbortHandle::markQueued(napi_async_work work) {
  if (cell_ == nullptr) return;
  cell_->work = work;
  cell_->withdraw = nullptr;
  cell_->waiting = nullptr;
}

void AbortHandle::markWaiting(void (*withdraw)(napi_env env, void* call), void* call) {
  if (cell_ == nullptr) return;
  cell_->work = nullptr;  // not in the pool's queue: nothing to cancel there
  cell_->withdraw = withdraw;
  cell_->waiting = call;
}

void AbortHandle::markSettled() {
  if (cell_ != nullptr) cell_->state = AbortState::Settled;
}

// Every call made with one signal object, in call order. Wrapped onto the
// object; the finalizer drops the list's holds when the object is collected
// (or when its environment goes away), which may be before or after the
// calls settle: each queued work keeps its own hold.
struct SignalList {
  MiVector<AbortHandle> entries;

  // A signal kept for the life of a program serves every call it makes: the
  // calls that have settled no longer need their entries.
  void dropSettled() {
    std::erase_if(entries, [](const AbortHandle& entry) {
      return entry.cell_->state == AbortState::Settled;
    });
  }

  // A settled call is passed over and the walk goes on, so every later call
  // still waiting in the queue is withdrawn too. Nothing here runs
  // JavaScript, so the list cannot change under the loop.
  void withdrawQueued(napi_env env) {
    for (AbortHandle& entry : entries) {
      AbortHandle::Cell& cell = *entry.cell_;
      if (cell.state != AbortState::Open) continue;  // settled, or already withdrawn
      if (cell.withdraw != nullptr) {
        // Waiting for memory: settled by the withdrawal itself, which frees
        // the call but not this entry (the list holds it).
        const auto withdraw = std::exchange(cell.withdraw, nullptr);
        withdraw(env, std::exchange(cell.waiting, nullptr));
        continue;
      }
      // Fails once the computation has started or finished, and for a call
      // whose work never got queued; such a call settles with its outcome.
      const bool cancelled =
          cell.work != nullptr && napi_cancel_async_work(env, cell.work) == napi_ok;
      if (cancelled) cell.state = AbortState::Aborted;
    }
  }
};

namespace {

void finalizeSignalList(napi_env, void* data, void*) { miDelete(static_cast<SignalList*>(data)); }

// The type tag of this copy of the module, drawn once per process. Other
// add-ons wrap objects too, and so does a second copy of this package (two
// versions in node_modules) with allocators of its own: a wrap is read, or
// freed, only when the object carries this tag.
napi_type_tag drawSignalTag() {
  napi_type_tag drawn{};
  if (!platform::fillRandomBytes(reinterpret_cast<uint8_t*>(&drawn), sizeof drawn)) {
    // No entropy: where this copy is mapped still tells it from another.
    static const char anchor = 0;
    drawn = {reinterpret_cast<uintptr_t>(&anchor), reinterpret_cast<uintptr_t>(&drawSignalTag)};
  }
  return drawn;
}

const napi_type_tag& signalTag() {
  static const napi_type_tag tag = drawSignalTag();
  return tag;
}

// False for an untagged object, one tagged by someone else, and a primitive.
bool taggedAsOurs(napi_env env, napi_value value) {
  bool ours = false;
  return napi_check_object_type_tag(env, value, &signalTag(), &ours) == napi_ok && ours;
}

napi_value throwFrom(napi_env env, napi_status status, const char* text) {
  throwError(env, napiFailure(status, text));
  return nullptr;
}

napi_value onAbort(napi_env env, napi_callback_info info) {
  // Runs on the JavaScript thread when the signal fires, with the signal as `this`.
  napi_value self = nullptr;
  napi_status status = napi_get_cb_info(env, info, nullptr, nullptr, &self, nullptr);
  if (status != napi_ok) {
    return throwFrom(env, status, "Get callback info in AbortController abort callback failed");
  }
  constexpr const char* kNotOurs = "Unwrap async_task from AbortSignal failed";
  if (!taggedAsOurs(env, self)) return throwFrom(env, napi_invalid_arg, kNotOurs);
  void* data = nullptr;
  status = napi_unwrap(env, self, &data);
  if (status != napi_ok) return throwFrom(env, status, kNotOurs);

  static_cast<SignalList*>(data)->withdrawQueued(env);

  napi_value undefined = nullptr;
  status = napi_get_undefined(env, &undefined);
  if (status != napi_ok) {
    return throwFrom(env, status, "Get undefined in AbortSignal::on_abort callback failed");
  }
  return undefined;
}

// Ends a call that will never be queued, so that the list may drop its entry.
AddonError abandon(AbortHandle& entry, AddonError error) {
  entry.markSettled();
  return error;
}

}  // namespace

Outcome<AbortHandle> readSignal(napi_env env, napi_value value) {
  napi_valuetype type;
  napi_status status = napi_typeof(env, value, &type);
  if (status != napi_ok) {
    return napiFailure(status, "Failed to convert napi value into std::optional<AbortSignal>");
  }
  if (type == napi_undefined || type == napi_null) return AbortHandle();

  AbortHandle entry(miTryNew<AbortHandle::Cell>());
  if (entry.cell_ == nullptr) return fromResultCode(ResultCode::MemoryAllocationError);

  // Detach the list an earlier call attached; there is none the first time.
  const bool ours = taggedAsOurs(env, value);
  void* data = nullptr;
  SignalList* list = nullptr;
  if (ours && napi_remove_wrap(env, value, &data) == napi_ok && data != nullptr) {
    list = static_cast<SignalList*>(data);
    list->dropSettled();
  } else {
    list = miTryNew<SignalList>();
    if (list == nullptr) return fromResultCode(ResultCode::MemoryAllocationError);
  }
  list->entries.push_back(entry);

  status = napi_wrap(env, value, list, finalizeSignalList, nullptr, nullptr);
  if (status == napi_ok && !ours) {
    const napi_status tagged = napi_type_tag_object(env, value, &signalTag());
    if (tagged != napi_ok) {
      // Tagged by someone else, though not wrapped (napi_invalid_arg): not
      // ours to keep. Any other failure comes from an environment going
      // away (a worker terminated), where the unwrap may fail too: the list
      // is then still attached and its finalizer frees it, not this call.
      if (napi_remove_wrap(env, value, nullptr) != napi_ok) {
        return abandon(entry, napiFailure(tagged, "Wrap AbortSignal failed"));
      }
      status = tagged;
    }
  }
  if (status != napi_ok) {
    // The list is no longer attached anywhere: free it here. Earlier calls
    // keep their own holds on their states and settle normally; they can
    // just no longer be withdrawn through this object.
    miDelete(list);
    // An object that another add-on, or another copy of this one, has
    // claimed stays theirs: the call runs as if it had no signal.
    if (!ours && status == napi_invalid_arg && (type == napi_object || type == napi_function)) {
      return AbortHandle();
    }
    return abandon(entry, napiFailure(status, "Wrap AbortSignal failed"));
  }

  napi_value handler = nullptr;
  status = napi_create_function(env, "onabort", 7, onAbort, nullptr, &handler);
  if (status != napi_ok) return abandon(entry, napiFailure(status, ""));
  // Replaces a handler the caller assigned to onabort (its other listeners
  // stay). The newest function serves every entry: it finds them via `this`.
  status = napi_set_named_property(env, value, "onabort", handler);
  if (status != napi_ok) return abandon(entry, napiFailure(status, ""));

  return entry;
}

Outcome<napi_value> makeCancellationError(napi_env env) {
  Outcome<napi_value> error =
      toJsErrorStrict(env, AddonError(ErrorStatus::Cancelled, "AbortError"));
  if (!error) return error;
  Outcome<napi_value> name = makeString(env, "AbortError");
  if (!name) return name;
  const napi_status status = napi_set_named_property(env, *error, "name", *name);
  if (status != napi_ok) return napiFailure(status, "");
  return error;
}

}  // namespace fastargon2
