// HashTask, RawHashTask and VerifyTask only name the kinds of queued work;
// JavaScript never receives an instance and cannot make one.
#include "surface/exports.h"

namespace fastargon2 {

napi_value throwingConstructor(napi_env env, napi_callback_info) {
  // No code: this one is raised as a bare Error, with or without `new`.
  napi_throw_error(env, nullptr, "Class contains no `constructor`, can not new it!");
  return nullptr;
}

}  // namespace fastargon2
