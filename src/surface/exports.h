// What the export table is made of besides the operations' bindings
// (bridge/drivers.h): the enumeration objects and the task classes.
#pragma once

#include <node_api.h>

#include "bridge/outcome.h"

namespace fastargon2 {

// Enumeration objects (enumeration_objects.cc).
Outcome<napi_value> createVersionObject(napi_env env);
Outcome<napi_value> createAlgorithmObject(napi_env env);

// Task classes (task_classes.cc): only their names are exported; calling one
// throws. The class table is keyed by these tag types.
struct HashTaskClass;
struct RawHashTaskClass;
struct VerifyTaskClass;
napi_value throwingConstructor(napi_env env, napi_callback_info info);

}  // namespace fastargon2
