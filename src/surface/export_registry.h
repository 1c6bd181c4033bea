// The process-wide registry of what every environment exports. It is filled
// while the shared object is loaded (static initialisation, no Node-API call)
// and read by each napi_register_module_v1.
#pragma once

#include <node_api.h>

#include "bridge/outcome.h"
#include "core/memory/module_allocator.h"

namespace fastargon2 {

// Makes one export's value in the environment being initialised.
using ExportCreator = Outcome<napi_value> (*)(napi_env env);

struct ExportEntry {
  const char* name;  // NUL-terminated: handed to napi_set_named_property as is
  ExportCreator create;
};

// Identity of a native class type: one distinct address per type.
using ClassKey = const void*;
template <class T>
ClassKey classKeyOf() {
  static const char tag = 0;
  return &tag;
}

struct ClassEntry {
  ClassKey key;
  const char* name;  // NUL-terminated
};

// Load time only. Entries keep their declaration order.
void declareExport(const char* name, ExportCreator create);
// Load time only. A key declared twice keeps its first entry.
void declareClass(ClassKey key, const char* name);

// Snapshots taken under the read locks. Exports come in declaration order,
// classes in name order (the order they appear on the exports object).
MiVector<ExportEntry> exportEntries();
MiVector<ClassEntry> classEntries();

}  // namespace fastargon2
