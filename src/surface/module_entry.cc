// The add-on's only exported symbol. Written by hand: the header's module
// macros would also export node_api_module_get_api_version_v1.
#include <node_api.h>

#include <atomic>
#include <cstdint>
#include <cstring>

#include "bridge/js_error.h"
#include "platform/module_lifetime.h"
#include "platform/spin_pause.h"
#include "surface/export_registry.h"
#include "surface/exports.h"

namespace fastargon2 {

namespace {

std::atomic<uint64_t> gEntered{0};
std::atomic<bool> gFirstDone{false};

// The first environment initialises alone; worker threads that load the
// module at the same moment wait for it, then build their exports at once.
void awaitFirstInitialisation() {
  if (gEntered.fetch_add(1, std::memory_order_acq_rel) == 0) return;
  while (!gFirstDone.load(std::memory_order_acquire)) platform::spinPause();
}

ErrorText backquoted(const char* prefix, const char* name) {
  ErrorText message(prefix);
  message += '`';
  message += name;
  message += '`';
  return message;
}

// A failure is thrown at once and the remaining entries are still made;
// while an exception is pending, later failures leave the first in place.
void fillExports(napi_env env, napi_value exports) {
  for (const ExportEntry& entry : exportEntries()) {
    Outcome<napi_value> value = entry.create(env);
    if (!value) {
      throwError(env, value.takeError());
      continue;
    }
    const napi_status status = napi_set_named_property(env, exports, entry.name, *value);
    if (status != napi_ok) {
      throwError(env, napiFailure(status, backquoted("Failed to register export ", entry.name)));
    }
  }
  for (const ClassEntry& entry : classEntries()) {
    napi_value constructor = nullptr;
    napi_status status = napi_define_class(env, entry.name, std::strlen(entry.name),
                                           throwingConstructor, nullptr, 0, nullptr, &constructor);
    if (status == napi_ok) status = napi_set_named_property(env, exports, entry.name, constructor);
    if (status != napi_ok) {
      throwError(env, napiFailure(status, backquoted("Failed to register class ", entry.name)));
    }
  }
}

}  // namespace

}  // namespace fastargon2

extern "C" NAPI_MODULE_EXPORT napi_value napi_register_module_v1(napi_env env, napi_value exports) {
  fastargon2::awaitFirstInitialisation();
  fastargon2::platform::keepModuleLoaded();
  fastargon2::fillExports(env, exports);
  fastargon2::gFirstDone.exchange(true, std::memory_order_acq_rel);
  return exports;
}
