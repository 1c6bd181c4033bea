#include "bridge/js_error.h"

#include "core/fatal.h"

namespace fastargon2 {

namespace {

napi_value makeString(napi_env env, std::string_view text, napi_status* status) {
  napi_value value = nullptr;
  *status = napi_create_string_utf8(env, text.data(), text.size(), &value);
  return value;
}

}  // namespace

AddonError napiFailure(napi_status status, std::string_view text) {
  return AddonError(recordStatus(static_cast<int>(status)), text);
}

napi_value toJsError(napi_env env, AddonError error) {
  // Lenient by contract: a failure here leaves a null handle, which the
  // host treats as undefined. There is nothing better to report it with.
  napi_status ignored;
  napi_value code = makeString(env, statusName(error.status), &ignored);
  napi_value message = makeString(env, error.message, &ignored);
  napi_value object = nullptr;
  napi_create_error(env, code, message, &object);
  return object;
}

Outcome<napi_value> toJsErrorStrict(napi_env env, AddonError error) {
  napi_status status;
  napi_value message = makeString(env, error.message, &status);
  if (status != napi_ok) return napiFailure(status, "");
  napi_value code = makeString(env, statusName(error.status), &status);
  if (status != napi_ok) return napiFailure(status, "");
  napi_value object = nullptr;
  status = napi_create_error(env, code, message, &object);
  if (status != napi_ok) return napiFailure(status, "");
  return object;
}

void throwError(napi_env env, AddonError error) {
  bool pending = false;
  if (napi_is_exception_pending(env, &pending) != napi_ok) {
    fatal("Check exception status failed");
  }
  if (pending) {
    // The exception JavaScript raised wins over ours. A PendingException
    // error only says that one exists; leave it exactly where it is.
    if (error.status == ErrorStatus::PendingException) return;
    napi_value exception = nullptr;
    if (napi_get_and_clear_last_exception(env, &exception) != napi_ok) {
      fatal("Get and clear last exception failed");
    }
    napi_throw(env, exception);
    return;
  }
  napi_throw(env, toJsError(env, std::move(error)));
}

}  // namespace fastargon2
