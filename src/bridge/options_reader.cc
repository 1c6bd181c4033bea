#include "bridge/options_reader.h"

#include <cstdio>
#include <iterator>
#include <optional>
#include <utility>

#include "bridge/js_error.h"
#include "core/rules.h"

namespace fastargon2 {

namespace {

// " on Options.<key>" on the conversion failures of a present key.
AddonError onKey(AddonError error, const char* key) {
  error.message += " on Options.";
  error.message += key;
  return error;
}

template <class Enum>
Outcome<Enum> readEnumeration(napi_env env, napi_value value, const char* enumName,
                              int32_t memberCount) {
  Outcome<int32_t> number = readInt32(env, value);
  if (!number) {
    AddonError inner = number.takeError();
    ErrorText message("Failed to convert napi value into enum `");
    message += enumName;
    message += "`. ";
    message += inner.textForm();
    return AddonError(inner.status, message);
  }
  if (*number < 0 || *number >= memberCount) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", static_cast<int>(*number));
    ErrorText message("value `");
    message += digits;
    message += "` does not match any variant of enum `";
    message += enumName;
    message += "`";
    return AddonError(ErrorStatus::InvalidArg, message);
  }
  return static_cast<Enum>(*number);
}

// Looks a key up (running getters, following the prototype chain). Yields
// nullopt when the property is undefined, which leaves the field absent.
Outcome<std::optional<napi_value>> lookUp(napi_env env, napi_value object, const char* key) {
  napi_value property = nullptr;
  napi_status status = napi_get_named_property(env, object, key, &property);
  // A getter that threw shows up here as PendingException; the binding's
  // throw then lets the getter's own exception through.
  if (status != napi_ok) return napiFailure(status, "Failed to get property");
  napi_valuetype type;
  status = napi_typeof(env, property, &type);
  if (status != napi_ok) return napiFailure(status, "");
  if (type == napi_undefined) return std::optional<napi_value>();
  return std::optional<napi_value>(property);
}

// Reads one key into `field` with `convert`; an error ends the whole read.
template <class T, class Convert>
MaybeError readKey(napi_env env, napi_value object, const char* key, std::optional<T>& field,
                   Convert convert) {
  Outcome<std::optional<napi_value>> property = lookUp(env, object, key);
  if (!property) return property.takeError();
  if (!property->has_value()) return std::nullopt;
  Outcome<T> converted = convert(env, **property);
  if (!converted) return onKey(converted.takeError(), key);
  field = std::move(*converted);
  return std::nullopt;
}

MaybeError readBytesKey(napi_env env, napi_value object, const char* key,
                        std::optional<ByteView>& field, ByteArrayView& holder) {
  std::optional<ByteArrayView> view;
  if (MaybeError failure = readKey(env, object, key, view, readByteArrayView)) return failure;
  if (view) {
    field = view->bytes();
    holder = std::move(*view);
  }
  return std::nullopt;
}

}  // namespace

Outcome<Algorithm> readAlgorithm(napi_env env, napi_value value) {
  return readEnumeration<Algorithm>(env, value, "Algorithm",
                                    static_cast<int32_t>(std::size(kVariantNames)));
}

Outcome<Version> readVersion(napi_env env, napi_value value) {
  return readEnumeration<Version>(env, value, "Version",
                                  static_cast<int32_t>(std::size(kVersionNumbers)));
}

MaybeError Options::refreshViews() {
  if (secretArray.held()) {
    if (MaybeError failure = secretArray.refresh()) return onKey(std::move(*failure), kKeySecret);
    values.secret = secretArray.bytes();
  }
  if (saltArray.held()) {
    if (MaybeError failure = saltArray.refresh()) return onKey(std::move(*failure), kKeySalt);
    values.salt = saltArray.bytes();
  }
  return std::nullopt;
}

Outcome<Options> readOptions(napi_env env, napi_value value) {
  Options options;
  napi_valuetype type;
  const napi_status status = napi_typeof(env, value, &type);
  if (status != napi_ok) {
    return napiFailure(status, "Failed to convert napi value into std::optional<Options>");
  }
  if (type == napi_undefined || type == napi_null) return options;

  // No test that the argument is an object: a number or a string is read
  // through its wrapper, finds no keys, and acts like no options. On a
  // failure the record is dropped here, releasing a secret already taken.
  OptionValues& v = options.values;
  if (MaybeError f = readKey(env, value, kKeyMemoryCost, v.memoryCost, readUint32)) return *f;
  if (MaybeError f = readKey(env, value, kKeyTimeCost, v.timeCost, readUint32)) return *f;
  if (MaybeError f = readKey(env, value, kKeyOutputLen, v.outputLen, readUint32)) return *f;
  if (MaybeError f = readKey(env, value, kKeyParallelism, v.parallelism, readUint32)) return *f;
  if (MaybeError f = readKey(env, value, kKeyAlgorithm, v.algorithm, readAlgorithm)) return *f;
  if (MaybeError f = readKey(env, value, kKeyVersion, v.version, readVersion)) return *f;
  if (MaybeError f = readBytesKey(env, value, kKeySecret, v.secret, options.secretArray)) return *f;
  if (MaybeError f = readBytesKey(env, value, kKeySalt, v.salt, options.saltArray)) return *f;
  return options;
}

}  // namespace fastargon2
