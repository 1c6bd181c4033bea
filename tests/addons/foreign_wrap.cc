// A stand-in for another add-on in the same process, for the JavaScript
// tests: it wraps objects with records of its own (as node-addon-api's
// ObjectWrap does), and can type-tag an object without wrapping it. Every
// record carries a magic word that its finalizer checks, so a record another
// module freed or overwrote ends the process instead of passing unseen.
//
//   const foreign = require('build/foreign_wrap.node');
//   foreign.wrap(signal);          // now the signal carries a foreign record
//   foreign.intact(signal);        // true while the record is untouched
#include <node_api.h>

#include <cstdint>
#include <cstdlib>

namespace {

constexpr uint64_t kMagic = 0x666f726569676e21;  // "foreign!"
constexpr napi_type_tag kTag = {0x0123456789abcdef, 0xfedcba9876543210};

struct Record {
  uint64_t magic;
};

void finalizeRecord(napi_env, void* data, void*) {
  auto* record = static_cast<Record*>(data);
  if (record->magic != kMagic) std::abort();
  record->magic = 0;
  std::free(record);
}

napi_value firstArgument(napi_env env, napi_callback_info info) {
  size_t argc = 1;
  napi_value argv[1] = {nullptr};
  napi_get_cb_info(env, info, &argc, argv, nullptr, nullptr);
  return argv[0];
}

napi_value boolean(napi_env env, bool value) {
  napi_value result = nullptr;
  napi_get_boolean(env, value, &result);
  return result;
}

// wrap(object): attaches a fresh record; throws when the object cannot take one.
napi_value wrap(napi_env env, napi_callback_info info) {
  auto* record = static_cast<Record*>(std::malloc(sizeof(Record)));
  if (record == nullptr) std::abort();
  record->magic = kMagic;
  if (napi_wrap(env, firstArgument(env, info), record, finalizeRecord, nullptr, nullptr) !=
      napi_ok) {
    std::free(record);
    napi_throw_error(env, nullptr, "foreign wrap failed");
  }
  return nullptr;
}

// intact(object): whether the record wrap() attached is still there, unharmed.
napi_value intact(napi_env env, napi_callback_info info) {
  void* data = nullptr;
  if (napi_unwrap(env, firstArgument(env, info), &data) != napi_ok) return boolean(env, false);
  return boolean(env, static_cast<Record*>(data)->magic == kMagic);
}

// tag(object): this add-on's type tag, without a wrap.
napi_value tag(napi_env env, napi_callback_info info) {
  if (napi_type_tag_object(env, firstArgument(env, info), &kTag) != napi_ok) {
    napi_throw_error(env, nullptr, "foreign tag failed");
  }
  return nullptr;
}

}  // namespace

extern "C" NAPI_MODULE_EXPORT napi_value napi_register_module_v1(napi_env env, napi_value exports) {
  const napi_property_descriptor properties[] = {
      {"wrap", nullptr, wrap, nullptr, nullptr, nullptr, napi_default, nullptr},
      {"intact", nullptr, intact, nullptr, nullptr, nullptr, napi_default, nullptr},
      {"tag", nullptr, tag, nullptr, nullptr, nullptr, napi_default, nullptr},
  };
  napi_define_properties(env, exports, sizeof properties / sizeof properties[0], properties);
  return exports;
}
