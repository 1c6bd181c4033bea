// The one table of what every exports object holds, in its order. Declared
// from a single load-time initializer so the order never depends on how the
// linker happens to order the translation units' static initialisation.
#include <cstring>

#include "bridge/js_error.h"
#include "surface/export_registry.h"
#include "surface/exports.h"

namespace argon2native {

// Weak, hidden references: an asynchronous binding that is not linked in
// resolves to null at link time (and never to some other module's symbol at
// run time), and its row is left out of the exports object. Defining the
// function in the add-on is all it takes to fill the slot.
napi_value hashBinding(napi_env, napi_callback_info) __attribute__((weak, visibility("hidden")));
napi_value hashRawBinding(napi_env, napi_callback_info) __attribute__((weak, visibility("hidden")));
napi_value verifyBinding(napi_env, napi_callback_info) __attribute__((weak, visibility("hidden")));

namespace {

struct FunctionExport {
  const char* name;
  const char* failureName;  // as it appears in "Failed to register function `...`"
  napi_callback binding;
};

template <const FunctionExport& F>
Outcome<napi_value> createFunction(napi_env env) {
  napi_value function = nullptr;
  const napi_status status =
      napi_create_function(env, F.name, std::strlen(F.name), F.binding, nullptr, &function);
  if (status != napi_ok) {
    MiString message("Failed to register function `");
    message += F.failureName;
    message += "`";
    return napiFailure(status, message);
  }
  return function;
}

const FunctionExport kHash{"hash", "hash", hashBinding};
const FunctionExport kVerify{"verify", "verify", verifyBinding};
const FunctionExport kHashRaw{"hashRaw", "hash_raw", hashRawBinding};
const FunctionExport kHashSync{"hashSync", "hash_sync", hashSyncBinding};
const FunctionExport kVerifySync{"verifySync", "verify_sync", verifySyncBinding};
const FunctionExport kHashRawSync{"hashRawSync", "hash_raw_sync", hashRawSyncBinding};

struct Row {
  const char* name;
  ExportCreator create;
  bool present;
};

bool declareExportTable() {
  const Row rows[] = {
      {"hash", createFunction<kHash>, hashBinding != nullptr},
      {"Version", createVersionObject, true},
      {"verify", createFunction<kVerify>, verifyBinding != nullptr},
      {"hashRaw", createFunction<kHashRaw>, hashRawBinding != nullptr},
      {"Algorithm", createAlgorithmObject, true},
      {"hashSync", createFunction<kHashSync>, true},
      {"verifySync", createFunction<kVerifySync>, true},
      {"hashRawSync", createFunction<kHashRawSync>, true},
  };
  for (const Row& row : rows) {
    if (row.present) declareExport(row.name, row.create);
  }
  // Declared in this order; the class table exports them by name.
  declareClass(classKeyOf<HashTaskClass>(), "HashTask");
  declareClass(classKeyOf<VerifyTaskClass>(), "VerifyTask");
  declareClass(classKeyOf<RawHashTaskClass>(), "RawHashTask");
  return true;
}

[[maybe_unused]] const bool kExportTableDeclared = declareExportTable();

}  // namespace

}  // namespace argon2native
