#include "bridge/abort_signal.h"

#include <cstdint>
#include <utility>

#include "bridge/conversions.h"
#include "bridge/js_error.h"
#include "core/module_allocator.h"
#include "core/result_code.h"
#include "platform/random_bytes.h"

namespace argon2native {

namespace {

// Every call made with one signal object, in call order. Wrapped onto the
// object; the finalizer drops the list's holds when the object is collected
// (or when its environment goes away), which may be before or after the
// calls settle: each WorkRecord keeps its own hold on the state.
struct EntryList {
  MiVector<SignalEntry> entries;
};

void finalizeEntryList(napi_env, void* data, void*) { miDelete(static_cast<EntryList*>(data)); }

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

  // A settled call is passed over and the walk goes on, so every later call
  // still waiting in the queue is withdrawn too. Nothing here runs
  // JavaScript, so the list cannot change under the loop.
  for (SignalEntry& entry : static_cast<EntryList*>(data)->entries) {
    AbortState& state = *entry.state;
    if (state != AbortState::Open) continue;  // settled, or already withdrawn
    const napi_async_work work = *entry.work;
    // Fails once the computation has started or finished, and for a call
    // whose work never got queued; such a call settles with its outcome.
    const bool cancelled = work != nullptr && napi_cancel_async_work(env, work) == napi_ok;
    state = cancelled ? AbortState::Aborted : AbortState::Open;
  }

  napi_value undefined = nullptr;
  status = napi_get_undefined(env, &undefined);
  if (status != napi_ok) {
    return throwFrom(env, status, "Get undefined in AbortSignal::on_abort callback failed");
  }
  return undefined;
}

// Ends a call that will never be queued, so that the list may drop its entry.
AddonError abandon(SignalEntry& entry, AddonError error) {
  *entry.state = AbortState::Settled;
  return error;
}

}  // namespace

Outcome<std::optional<SignalEntry>> readSignal(napi_env env, napi_value value) {
  napi_valuetype type;
  napi_status status = napi_typeof(env, value, &type);
  if (status != napi_ok) {
    return napiFailure(status, "Failed to convert napi value into std::optional<AbortSignal>");
  }
  if (type == napi_undefined || type == napi_null) return std::optional<SignalEntry>();

  SignalEntry entry{SharedCell<napi_async_work>::make(nullptr), StateCell::make(AbortState::Open)};
  if (!entry.work || !entry.state) return fromResultCode(ResultCode::MemoryAllocationError);

  // Detach the list an earlier call attached; there is none the first time.
  const bool ours = taggedAsOurs(env, value);
  void* data = nullptr;
  EntryList* list = nullptr;
  if (ours && napi_remove_wrap(env, value, &data) == napi_ok && data != nullptr) {
    list = static_cast<EntryList*>(data);
    // A signal kept for the life of a program serves every call it makes:
    // the calls that have settled no longer need their entries.
    std::erase_if(list->entries,
                  [](const SignalEntry& e) { return *e.state == AbortState::Settled; });
  } else {
    list = miTryNew<EntryList>();
    if (list == nullptr) return fromResultCode(ResultCode::MemoryAllocationError);
  }
  list->entries.push_back(entry);

  status = napi_wrap(env, value, list, finalizeEntryList, nullptr, nullptr);
  if (status == napi_ok && !ours && napi_type_tag_object(env, value, &signalTag()) != napi_ok) {
    // Tagged by someone else, though not wrapped: not ours to keep.
    napi_remove_wrap(env, value, nullptr);
    status = napi_invalid_arg;
  }
  if (status != napi_ok) {
    // The list is no longer attached anywhere: free it here. Earlier calls
    // keep their own holds on their states and settle normally; they can
    // just no longer be withdrawn through this object.
    miDelete(list);
    // An object that another add-on, or another copy of this one, has
    // claimed stays theirs: the call runs as if it had no signal.
    if (!ours && status == napi_invalid_arg && (type == napi_object || type == napi_function)) {
      return std::optional<SignalEntry>();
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

  return std::optional<SignalEntry>(std::move(entry));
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

}  // namespace argon2native
