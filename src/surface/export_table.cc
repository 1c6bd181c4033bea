// The one table of what every exports object holds, in its order. Declared
// from a single load-time initializer so the order never depends on how the
// linker happens to order the translation units' static initialisation.
#include <cstring>

#include "bridge/drivers.h"
#include "bridge/js_error.h"
#include "bridge/operations.h"
#include "surface/export_registry.h"
#include "surface/exports.h"

namespace fastargon2 {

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
    ErrorText message("Failed to register function `");
    message += F.failureName;
    message += "`";
    return napiFailure(status, message);
  }
  return function;
}

const FunctionExport kHash{"hash", "hash", runAsync<HashOperation>};
const FunctionExport kVerify{"verify", "verify", runAsync<VerifyOperation>};
const FunctionExport kHashRaw{"hashRaw", "hash_raw", runAsync<RawHashOperation>};
const FunctionExport kHashSync{"hashSync", "hash_sync", runSync<HashOperation>};
const FunctionExport kVerifySync{"verifySync", "verify_sync", runSync<VerifyOperation>};
const FunctionExport kHashRawSync{"hashRawSync", "hash_raw_sync", runSync<RawHashOperation>};

struct Row {
  const char* name;
  ExportCreator create;
};

bool declareExportTable() {
  const Row rows[] = {
      {"hash", createFunction<kHash>},
      {"Version", createVersionObject},
      {"verify", createFunction<kVerify>},
      {"hashRaw", createFunction<kHashRaw>},
      {"Algorithm", createAlgorithmObject},
      {"hashSync", createFunction<kHashSync>},
      {"verifySync", createFunction<kVerifySync>},
      {"hashRawSync", createFunction<kHashRawSync>},
  };
  for (const Row& row : rows) declareExport(row.name, row.create);
  // Declared in this order; the class table exports them by name.
  declareClass(classKeyOf<HashTaskClass>(), "HashTask");
  declareClass(classKeyOf<VerifyTaskClass>(), "VerifyTask");
  declareClass(classKeyOf<RawHashTaskClass>(), "RawHashTask");
  return true;
}

[[maybe_unused]] const bool kExportTableDeclared = declareExportTable();

}  // namespace

}  // namespace fastargon2
