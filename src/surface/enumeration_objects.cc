// Algorithm and Version as JavaScript sees them: plain objects whose members
// are read-only, non-enumerable, non-configurable numbers (positions, so
// Version.V0x13 is 1, not 19).
#include <array>
#include <cstddef>

#include "bridge/js_error.h"
#include "core/enumerations.h"
#include "surface/exports.h"

namespace fastargon2 {

namespace {

// No length travels with the name: Node-API reads utf8name up to its NUL.
struct Member {
  const char* name;
  int32_t number;
};

// Numbers are made before the object, so a failed conversion returns with no object created. N
// comes from the table, which keeps descriptors and members the same length.
template <size_t N>
Outcome<napi_value> createEnumerationObject(napi_env env, const std::array<Member, N>& members) {
  // The braces null every field. The loop sets only three of them, and a non-null getter, setter
  // or method would be used instead of value.
  std::array<napi_property_descriptor, N> descriptors{};
  for (size_t i = 0; i < N; ++i) {
    napi_value number = nullptr;
    const napi_status status = napi_create_int32(env, members[i].number, &number);
    if (status != napi_ok) {
      return napiFailure(status, "Failed to convert int32_t into napi value Number");
    }
    // A plain data property: no method, getter, setter or data pointer.
    descriptors[i].utf8name = members[i].name;
    descriptors[i].value = number;
    // With the enumerable bit unset, Object.keys on the result gives an empty list.
    descriptors[i].attributes = napi_default;
  }
  napi_value object = nullptr;
  napi_status status = napi_create_object(env, &object);
  if (status != napi_ok) return napiFailure(status, "Failed to create object");
  status = napi_define_properties(env, object, N, descriptors.data());
  if (status != napi_ok) return napiFailure(status, "Failed to define properties");
  return object;
}

// The count is written by hand: an extra row fails to compile, but a missing one leaves a last
// Member with a null name.
constexpr std::array<Member, 2> kVersionMembers = {{
    {"V0x10", static_cast<int32_t>(Version::V0x10)},
    {"V0x13", static_cast<int32_t>(Version::V0x13)},
}};

constexpr std::array<Member, 3> kAlgorithmMembers = {{
    {"Argon2d", static_cast<int32_t>(Algorithm::Argon2d)},
    {"Argon2i", static_cast<int32_t>(Algorithm::Argon2i)},
    {"Argon2id", static_cast<int32_t>(Algorithm::Argon2id)},
}};

}  // namespace

Outcome<napi_value> createVersionObject(napi_env env) {
  return createEnumerationObject(env, kVersionMembers);
}

Outcome<napi_value> createAlgorithmObject(napi_env env) {
  return createEnumerationObject(env, kAlgorithmMembers);
}

}  // namespace fastargon2
