// What the export table is made of: the function bindings and the creators
// of the enumeration objects and task classes.
#pragma once

#include <node_api.h>

#include "bridge/outcome.h"
#include "surface/export_registry.h"

namespace argon2native {

// Synchronous bindings (sync_exports.cc).
napi_value hashRawSyncBinding(napi_env env, napi_callback_info info);
napi_value hashSyncBinding(napi_env env, napi_callback_info info);
napi_value verifySyncBinding(napi_env env, napi_callback_info info);

// Asynchronous bindings (async_exports.cc).
napi_value hashBinding(napi_env env, napi_callback_info info);
napi_value hashRawBinding(napi_env env, napi_callback_info info);
napi_value verifyBinding(napi_env env, napi_callback_info info);

// Enumeration objects (enumeration_objects.cc).
Outcome<napi_value> createVersionObject(napi_env env);
Outcome<napi_value> createAlgorithmObject(napi_env env);

// Task classes (task_classes.cc): only their names are exported; calling one
// throws. The class table is keyed by these tag types.
struct HashTaskClass;
struct RawHashTaskClass;
struct VerifyTaskClass;
napi_value throwingConstructor(napi_env env, napi_callback_info info);

}  // namespace argon2native
