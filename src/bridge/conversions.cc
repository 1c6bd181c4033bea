#include "bridge/conversions.h"

#include <array>
#include <cstring>
#include <utility>

#include "bridge/js_error.h"
#include "core/encoding/utf8.h"
#include "core/memory/module_allocator.h"
#include "core/result_code.h"

namespace fastargon2 {

namespace {

constexpr std::string_view kByteInputRefused =
    "Value is none of these types `String`, `Uint8Array`, ";

// Indexed by napi_typedarray_type; the accepted kind (Uint8) is never named.
constexpr std::array<std::string_view, 9> kTypedArrayKindNames = {
    "Int8", "Uint8", "Uint8Clamped", "Int16", "Uint16", "Int32", "Uint32", "Float32", "Float64",
};

std::string_view typedArrayKindName(napi_typedarray_type type) {
  const auto index = static_cast<size_t>(type);
  return index < kTypedArrayKindNames.size() ? kTypedArrayKindNames[index] : "Unknown";
}

// The inbound integer failure: the call's status and a message naming the
// value's type and the native target, or typeof's own status and no message.
AddonError integerRefused(napi_env env, napi_value value, napi_status status,
                          std::string_view target) {
  napi_valuetype type;
  const napi_status typeStatus = napi_typeof(env, value, &type);
  if (typeStatus != napi_ok) return napiFailure(typeStatus, "");
  ErrorText message("Failed to convert napi value ");
  message += valueTypeName(type);
  message += " into ";
  message += target;
  return napiFailure(status, message);
}

// A typed array's kind and its window as they are now. A buffer transferred
// away (postMessage, structuredClone) reads as zero bytes, so an accepted
// array on one is refused: a password or a secret never silently goes empty.
// A fixed-length view whose resizable buffer shrank below its end reads as
// zero bytes too, and is refused alike.
struct TypedArrayWindow {
  napi_typedarray_type kind;
  ByteView bytes;
  bool detached;
  bool outOfBounds;
};

// Whether a view that reads as zero bytes is one a resize left out of
// bounds. Node-API reports such a view as an empty one at its offset, so the
// engine is asked: %TypedArray%.prototype.at validates its receiver and
// throws on a view out of bounds, and on nothing else. Taken from a fresh
// array, not from the caller's view, whose prototype may be anything.
napi_status readOutOfBounds(napi_env env, napi_value array, bool& outOfBounds) {
  outOfBounds = false;
  void* data = nullptr;
  napi_value buffer = nullptr;
  napi_value fresh = nullptr;
  napi_value prototype = nullptr;
  napi_value at = nullptr;
  napi_value index = nullptr;
  napi_value ignored = nullptr;
  napi_status status = napi_create_arraybuffer(env, 0, &data, &buffer);
  if (status == napi_ok)
    status = napi_create_typedarray(env, napi_uint8_array, 0, buffer, 0, &fresh);
  if (status == napi_ok) status = napi_get_prototype(env, fresh, &prototype);
  if (status == napi_ok) status = napi_get_prototype(env, prototype, &prototype);
  if (status == napi_ok) status = napi_get_named_property(env, prototype, "at", &at);
  if (status == napi_ok) status = napi_create_uint32(env, 0, &index);
  if (status != napi_ok) return status;
  status = napi_call_function(env, array, at, 1, &index, &ignored);
  if (status == napi_pending_exception) {
    napi_value exception = nullptr;
    status = napi_get_and_clear_last_exception(env, &exception);
    outOfBounds = status == napi_ok;
  } else if (status == napi_function_expected) {
    status = napi_ok;  // no at() on an old engine, which has no resizable buffers either
  }
  return status;
}

Outcome<TypedArrayWindow> readWindow(napi_env env, napi_value array) {
  TypedArrayWindow window{};
  size_t length = 0;
  void* data = nullptr;
  napi_value buffer = nullptr;
  napi_status status =
      napi_get_typedarray_info(env, array, &window.kind, &length, &data, &buffer, nullptr);
  if (status == napi_ok) status = napi_is_detached_arraybuffer(env, buffer, &window.detached);
  if (status == napi_ok && length == 0 && !window.detached) {
    status = readOutOfBounds(env, array, window.outOfBounds);
  }
  if (status != napi_ok) return napiFailure(status, "Get TypedArray info failed");
  window.bytes = ByteView(static_cast<const uint8_t*>(data), length);
  return window;
}

bool vanished(const TypedArrayWindow& window) { return window.detached || window.outOfBounds; }

AddonError vanishedRefused(const TypedArrayWindow& window) {
  return AddonError(ErrorStatus::InvalidArg,
                    window.detached ? "Uint8Array's ArrayBuffer is detached"
                                    : "Uint8Array is out of bounds of its ArrayBuffer");
}

}  // namespace

std::string_view valueTypeName(napi_valuetype type) {
  // Indexed by napi_valuetype; bigint and any later kind are "Unknown".
  constexpr std::array<std::string_view, 9> kNames = {
      "Undefined", "Null",   "Boolean",  "Number",   "String",
      "Symbol",    "Object", "Function", "External",
  };
  const auto index = static_cast<size_t>(type);
  return index < kNames.size() ? kNames[index] : "Unknown";
}

// ---- byte input ----

Outcome<ByteInput> readByteInput(napi_env env, napi_value value) {
  // None of the reasons a value is refused are reported, only the refusal.
  napi_valuetype type;
  if (napi_typeof(env, value, &type) == napi_ok && type == napi_string) {
    size_t length = 0;
    if (napi_get_value_string_utf8(env, value, nullptr, 0, &length) == napi_ok) {
      SecureBytes storage(length + 1);
      if (!storage.valid()) return fromResultCode(ResultCode::MemoryAllocationError);
      size_t copied = 0;
      if (napi_get_value_string_utf8(env, value, reinterpret_cast<char*>(storage.data()),
                                     length + 1, &copied) == napi_ok) {
        ByteInput input;
        input.origin_ = ByteInput::Origin::String;
        input.storage_ = std::move(storage);
        input.length_ = copied;
        return input;
      }
    }
  }

  bool isTypedArray = false;
  if (napi_is_typedarray(env, value, &isTypedArray) == napi_ok && isTypedArray) {
    Outcome<TypedArrayWindow> window = readWindow(env, value);
    if (window && window->kind == napi_uint8_array) {
      if (vanished(*window)) return vanishedRefused(*window);
      ByteInput input;
      input.origin_ = ByteInput::Origin::ByteArray;
      input.array_ = value;
      input.borrowed_ = window->bytes;
      return input;
    }
  }
  return AddonError(ErrorStatus::InvalidArg, kByteInputRefused);
}

MaybeError ByteInput::makeOwned(napi_env env) {
  if (owned()) return std::nullopt;
  // Read the window again rather than trusting the one seen at conversion:
  // an option getter that ran since may have detached or shrunk the buffer.
  Outcome<TypedArrayWindow> window = readWindow(env, array_);
  if (!window) return window.takeError();
  if (vanished(*window)) return vanishedRefused(*window);
  const ByteView current = window->bytes;
  SecureBytes copy(current.data, current.size);
  if (!copy.valid()) return fromResultCode(ResultCode::MemoryAllocationError);
  storage_ = std::move(copy);
  length_ = current.size;
  array_ = nullptr;
  borrowed_ = ByteView();
  return std::nullopt;
}

// ---- text check ----

MaybeError checkText(const ByteInput& input) {
  if (input.origin() == ByteInput::Origin::String) return std::nullopt;
  if (isValidUtf8(input.bytes())) return std::nullopt;
  return AddonError(ErrorStatus::InvalidArg, "invalid utf-8 sequence");
}

// ---- byte array view ----

ByteArrayView::ByteArrayView(ByteArrayView&& other) noexcept
    : env_(other.env_),
      reference_(std::exchange(other.reference_, nullptr)),
      bytes_(std::exchange(other.bytes_, ByteView())) {}

ByteArrayView& ByteArrayView::operator=(ByteArrayView&& other) noexcept {
  if (this != &other) {
    release();
    env_ = other.env_;
    reference_ = std::exchange(other.reference_, nullptr);
    bytes_ = std::exchange(other.bytes_, ByteView());
  }
  return *this;
}

MaybeError ByteArrayView::refresh() {
  if (!held()) return std::nullopt;
  napi_value array = nullptr;
  const napi_status status = napi_get_reference_value(env_, reference_, &array);
  if (status != napi_ok) return napiFailure(status, "Get TypedArray info failed");
  Outcome<TypedArrayWindow> window = readWindow(env_, array);
  if (!window) return window.takeError();
  if (vanished(*window)) return vanishedRefused(*window);
  bytes_ = window->bytes;
  return std::nullopt;
}

void ByteArrayView::release() {
  if (!held()) return;
  napi_ref reference = std::exchange(reference_, nullptr);
  bytes_ = ByteView();
  uint32_t count = 0;
  napi_status status = napi_reference_unref(env_, reference, &count);
  if (status != napi_ok) {
    throwError(env_, napiFailure(status, "Failed to unref ArrayBuffer reference in drop"));
  }
  status = napi_delete_reference(env_, reference);
  if (status != napi_ok) {
    throwError(env_, napiFailure(status, "Failed to delete ArrayBuffer reference in drop"));
  }
}

Outcome<ByteArrayView> readByteArrayView(napi_env env, napi_value value) {
  napi_ref reference = nullptr;
  napi_status status = napi_create_reference(env, value, 1, &reference);
  if (status != napi_ok) return napiFailure(status, "Failed to create reference from TypedArray");
  // From here on the view owns the reference, so every refusal below drops it.
  ByteArrayView view(env, reference, ByteView());

  Outcome<TypedArrayWindow> window = readWindow(env, value);
  if (!window) return window.takeError();
  if (window->kind != napi_uint8_array) {
    ErrorText message("Expected Uint8Array, got ");
    message += typedArrayKindName(window->kind);
    message += "Array";
    return AddonError(ErrorStatus::InvalidArg, message);
  }
  if (vanished(*window)) return vanishedRefused(*window);
  view.bytes_ = window->bytes;
  return view;
}

// ---- integers ----

Outcome<uint32_t> readUint32(napi_env env, napi_value value) {
  uint32_t result = 0;
  const napi_status status = napi_get_value_uint32(env, value, &result);
  if (status != napi_ok) return integerRefused(env, value, status, "uint32_t");
  return result;
}

Outcome<int32_t> readInt32(napi_env env, napi_value value) {
  int32_t result = 0;
  const napi_status status = napi_get_value_int32(env, value, &result);
  if (status != napi_ok) return integerRefused(env, value, status, "int32_t");
  return result;
}

// ---- results ----

Outcome<napi_value> makeString(napi_env env, std::string_view text) {
  napi_value result = nullptr;
  const napi_status status = napi_create_string_utf8(env, text.data(), text.size(), &result);
  if (status != napi_ok) {
    return napiFailure(status, "Failed to convert std::string_view into napi value String");
  }
  return result;
}

Outcome<napi_value> makeBuffer(napi_env env, SecureBytes bytes) {
  constexpr std::string_view kFailed = "Failed to create napi buffer";
  napi_value result = nullptr;
  if (bytes.size() == 0) {
    const napi_status status = napi_create_buffer(env, 0, nullptr, &result);
    if (status != napi_ok) return napiFailure(status, kFailed);
    return result;
  }
  // Storage of the engine's own, so the garbage collector weighs and frees it
  // as it does any Buffer's: outside storage adopted by the Buffer would be
  // released only by a finalizer, which the host runs later on the event
  // loop, so a synchronous loop of large results would pile up unfreed. Our
  // copy is wiped as `bytes` goes.
  const napi_status status =
      napi_create_buffer_copy(env, bytes.size(), bytes.data(), nullptr, &result);
  if (status != napi_ok) return napiFailure(status, kFailed);
  return result;
}

Outcome<napi_value> makeBoolean(napi_env env, bool value) {
  napi_value result = nullptr;
  const napi_status status = napi_get_boolean(env, value, &result);
  if (status != napi_ok) {
    return napiFailure(status, "Failed to convert bool into napi value Boolean");
  }
  return result;
}

}  // namespace fastargon2
