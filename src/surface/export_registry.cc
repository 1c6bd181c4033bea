#include "surface/export_registry.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <shared_mutex>

namespace fastargon2 {

namespace {

// Function-local statics: the tables exist before the first load-time
// declaration, whatever the order in which translation units initialise.
struct ExportList {
  std::shared_mutex lock;
  MiVector<ExportEntry> entries;
};
struct ClassTable {
  std::shared_mutex lock;
  MiVector<ClassEntry> entries;  // sorted by name
};

ExportList& exportList() {
  static ExportList list;
  return list;
}
ClassTable& classTable() {
  static ClassTable table;
  return table;
}

}  // namespace

void declareExport(const char* name, ExportCreator create) {
  ExportList& list = exportList();
  std::unique_lock guard(list.lock);
  // Only the pointer is stored, so the name must outlive the list, as a string literal does.
  list.entries.push_back(ExportEntry{name, create});
}

void declareClass(ClassKey key, const char* name) {
  ClassTable& table = classTable();
  std::unique_lock guard(table.lock);
  auto& entries = table.entries;
  // The key alone decides: a repeat is dropped even under another name.
  if (std::any_of(entries.begin(), entries.end(),
                  [key](const ClassEntry& entry) { return entry.key == key; })) {
    return;
  }
  // Finds the first greater name, or the end. With HashTask and VerifyTask present, RawHashTask
  // goes between them.
  auto position = std::find_if(entries.begin(), entries.end(), [name](const ClassEntry& entry) {
    return std::strcmp(name, entry.name) < 0;
  });
  entries.insert(position, ClassEntry{key, name});
}

MiVector<ExportEntry> exportEntries() {
  ExportList& list = exportList();
  std::shared_lock guard(list.lock);
  return list.entries;
}

MiVector<ClassEntry> classEntries() {
  ClassTable& table = classTable();
  std::shared_lock guard(table.lock);
  return table.entries;
}

}  // namespace fastargon2
